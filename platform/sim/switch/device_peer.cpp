// The simulated switch's device: attribute defaults that follow the profile
// and the utility-message replies of the chassis and switch reads. Offsets
// are the peer's own (payload bytes after the 16-byte header).
#include "device_peer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "frame.h"

namespace zvsim::swdevice {

namespace {

constexpr std::uint16_t kCmdConfig = 48;
constexpr std::uint16_t kCmdChassisInfo = 52;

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
  utility[{kCmdConfig, 1}] = [p, sub_reply](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(1, 72);
    out[4] = p.ports;
    out[6] = static_cast<std::uint8_t>(p.chassis_number);
    out[9] = p.um_admin_mode;
    return out;
  };
}

}  // namespace zvsim::swdevice
