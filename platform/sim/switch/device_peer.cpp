// The simulated switch's device: attribute defaults that follow the profile
// and the utility-message replies of the chassis and switch reads. Offsets
// are the peer's own (payload bytes after the 16-byte header).
#include "device_peer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame.h"

namespace zvsim::swdevice {

namespace {

constexpr std::uint16_t kCmdConfig = 48;
constexpr std::uint16_t kCmdChassisInfo = 52;
constexpr std::uint16_t kCmdGetSnmpConfig = 134;
constexpr std::uint16_t kCmdSetSnmpConfig = 135;

std::string version_text(std::uint32_t revision) {
  char text[32];
  std::snprintf(text, sizeof text, "v%u.%u.%u.%u", revision >> 24, (revision >> 16) & 0xFF, (revision >> 8) & 0xFF,
                revision & 0xFF);
  return text;
}

}  // namespace

void sml_defaults(swsml::Store& store, const SwitchProfile& p) {
  char wwn[17];
  std::snprintf(wwn, sizeof wwn, "%02X%02X%02X%02X%02X%02X%02X%02X", p.wwn[0], p.wwn[1], p.wwn[2], p.wwn[3],
                p.wwn[4], p.wwn[5], p.wwn[6], p.wwn[7]);
  char mac[13];
  std::snprintf(mac, sizeof mac, "%02x%02x%02x%02x%02x%02x", p.mac[0], p.mac[1], p.mac[2], p.mac[3], p.mac[4],
                p.mac[5]);
  const std::string version = version_text(p.flash_revision);
  store.set("Config.Snmp.SysDescr", "Simulated FC switch");
  store.set("Config.Mfg.WWN", wwn);
  store.set("Oper.Switch.OperState", "Online");
  store.set("Oper.Switch.PrincipalSwitch", "True");
  store.set("Config.Mfg.Mac", mac);
  store.set("Config.Mfg.ChassisSerialNum", "SIM0000001");
  store.set("Oper.Switch.ActiveVersion", "0");
  store.set("Oper.Switch.SwVersion.0", version);
  store.set("Oper.Switch.SwVersion.1", "v0.0.0.0");
  store.set("Oper.Switch.MaxPorts", std::to_string(p.ports));
  store.set("Oper.Switch.Chassis", "1");
  store.set("Oper.Chassis.0.Blades", "1");
  store.set("Oper.Chassis.1.Blades", "0");
  store.set("Oper.Chassis.0.MaxSlots", "1");
  store.set("Oper.Blade.0.NumberOfAsics", "1");
  store.set("Oper.Switch.DiagStatus", "Passed");
  store.set("Oper.Switch.FlasherVersion", "v1.0");
  store.set("Oper.Switch.UpstrmPrincipal", "65535");
  store.set("Oper.Switch.ActiveVer", version);
  store.set("Oper.Switch.PendingVer", "");
  store.set("Oper.Switch.ResetReason", "PowerUp");
  store.set("Oper.Switch.PrimaryCPU", "8");
  store.set("Oper.Switch.FTSecondaryStatus", "HotStandby");
  store.set("Oper.Switch.FTFailoverReason", "None");
  store.set("Oper.Switch.FTFailoverTimestamp", "NotApplicable");
  // Configuration: factory values and the current ones (edits change the
  // current ones on SaveConfig).
  const std::pair<const char*, std::string> config[] = {
      {"SymName", "sim-switch"}, {"AdminState", "Online"}, {"R_A_TOV", "10000"},
      {"R_T_TOV", "100"},        {"E_D_TOV", "2000"},      {"FS_TOV", "5000"},
      {"DS_TOV", "5000"},        {"DomainID", std::to_string(p.domain)}, {"DomainIDLock", "False"},
      {"PriPriority", "254"},    {"FdmiEnable", "True"},   {"BcastEnable", "False"},
      {"MFSHardEnable", "False"}, {"AutoLoopInhibit", "False"}, {"DNSRouteDelay", "0"},
      {"EnforceMediaSpeeds", "False"}};
  for (const auto& [name, value] : config) {
    store.set(std::string("Config.Switch.") + name, value);
    store.set(std::string("Default.Switch.") + name, value);
  }
  store.set("Default.Switch.SymName", "");
  store.set("Default.Switch.DomainID", "1");
  store.set("Default.Switch.NonSW2Legacy", "False");
}

void um_handlers(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                 const SwitchProfile& p) {
  auto sub_reply = [](std::uint32_t sub, std::size_t size) {
    std::vector<std::uint8_t> out(size, 0);
    swframe::put_be32(out, 0, sub);
    return out;
  };
  utility[{kCmdChassisInfo, -1}] = [p](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(96, 0);
    out[4] = p.ports;
    return out;
  };
  // Fabric topology from the domain and link asked: the principal switch's WWN.
  utility[{kCmdConfig, 17}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(17, 68);
    swframe::put_be32(out, 4, (p.module_addr >> 16) & 0xFF);
    std::array<std::uint8_t, 8> principal = p.wwn;
    if (!p.um_principal) principal[7] ^= 0xFF;
    std::copy(principal.begin(), principal.end(), out.begin() + 12);
    return out;
  };
  utility[{kCmdConfig, 32}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(32, 8);
    out[4] = p.um_oper_mode;
    return out;
  };
  utility[{kCmdConfig, 514}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(514, 8);
    out[4] = p.um_model;
    return out;
  };
  utility[{kCmdConfig, 96}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(96, 196);
    out[4] = p.um_asics;
    out[5] = 4;
    return out;
  };
  // The switch configuration body (72 bytes after the header) as written
  // last, and the SNMP record (200 bytes).
  auto body = std::make_shared<std::vector<std::uint8_t>>(72, 0);
  (*body)[4] = p.ports;
  (*body)[5] = 0;
  (*body)[6] = static_cast<std::uint8_t>(((p.module_addr >> 16) & 0x0F) << 2);
  (*body)[8] = static_cast<std::uint8_t>((p.module_addr >> 20) & 0x0F);
  (*body)[9] = p.um_admin_mode;
  swframe::put_be16(*body, 10, 2000);
  swframe::put_be32(*body, 12, 100);
  swframe::put_be32(*body, 16, 10000);
  swframe::put_be32(*body, 20, 2000);
  utility[{kCmdConfig, 1}] = [body](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = *body;
    swframe::put_be32(out, 0, 1);
    return out;
  };
  utility[{kCmdConfig, 5}] = [body](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < body->size()) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::copy(payload.begin(), payload.begin() + static_cast<long>(body->size()), body->begin());
    return std::vector<std::uint8_t>(4, 0);
  };
  for (std::uint32_t sub : {7u, 9u})
    utility[{kCmdConfig, sub}] = [sub_reply, sub](const std::vector<std::uint8_t>&, std::uint16_t&) {
      return sub_reply(sub, 4);
    };
  auto snmp = std::make_shared<std::vector<std::uint8_t>>(200, 0);
  const auto put_text = [](std::vector<std::uint8_t>& b, std::size_t at, const std::string& t) {
    std::copy(t.begin(), t.end(), b.begin() + static_cast<long>(at));
  };
  put_text(*snmp, 0, "torvik-1");
  put_text(*snmp, 64, "ops desk");
  put_text(*snmp, 128, "rack 4");
  swframe::put_be32(*snmp, 192, 1);
  swframe::put_be32(*snmp, 196, 0x7F000001);
  utility[{kCmdGetSnmpConfig, -1}] = [snmp](const std::vector<std::uint8_t>&, std::uint16_t&) { return *snmp; };
  utility[{kCmdSetSnmpConfig, -1}] = [snmp](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < snmp->size()) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::copy(payload.begin(), payload.begin() + static_cast<long>(snmp->size()), snmp->begin());
    return std::vector<std::uint8_t>{};
  };
}

}  // namespace zvsim::swdevice
