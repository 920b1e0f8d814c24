// The simulated switch's port configuration: option lists, current and
// default settings of every port over SML, and the switch-wide tables of
// the older platform (administrative types, RSCN enables, loop priorities,
// SNMP port names) with their write requests.
#include <memory>
#include <string>
#include <vector>

#include "device_peer.h"
#include "frame.h"

namespace zvsim::swdevice {

namespace {

constexpr std::uint16_t kConfigCmd = 48;

std::vector<std::uint8_t> sub_reply(std::uint32_t sub, std::size_t size) {
  std::vector<std::uint8_t> out(size, 0);
  swframe::put_be32(out, 0, sub);
  return out;
}

// A write request carrying a table at offset at of size bytes: stored, and
// acknowledged with the sub-command (when it has one).
SwitchPeer::UtilityHandler table_writer(std::shared_ptr<std::vector<std::uint8_t>> table, std::size_t at,
                                        std::int64_t sub) {
  return [table, at, sub](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < at + table->size()) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::copy(payload.begin() + static_cast<long>(at), payload.begin() + static_cast<long>(at + table->size()),
              table->begin());
    return sub >= 0 ? sub_reply(static_cast<std::uint32_t>(sub), 4) : std::vector<std::uint8_t>(4, 0);
  };
}

}  // namespace

void sml_port_config(swsml::Store& store, const SwitchProfile& p) {
  // Values only: nothing to do over a shared base.
  if (!store.filling()) return;
  for (int port = 0; port < p.ports; ++port) {
    const std::string n = std::to_string(port);
    const std::string opt = "Options.UserPort.0." + n + ".";
    store.set(opt + "AdminState", "Online,Offline,Diagnostics");
    store.set(opt + "Type", "GL,G,F,FL,E");
    store.set("Oper.UserPort.0." + n + ".SpeedsSupported", "1Gb/s,2Gb/s,4Gb/s");
    for (const char* item : {"LCFEnable", "MFSEnable", "AutoPerfTuning", "MSEnable", "ScanEnable", "ALFairness",
                             "ARB_FF", "NoClose", "PDiscEnable", "FANEnable"})
      store.set(opt + item, "True,False");
    store.set(opt + "VIEnable", "False");
    store.set(opt + "RSCNEnable", "False,True,Auto");
    for (const char* category : {"Config", "Default"}) {
      const std::string c = std::string(category) + ".UserPort.0." + n + ".";
      store.set(c + "SymPortName", std::string(category) == "Config" ? "port-" + n : "");
      store.set(c + "AdminState", "Online");
      store.set(c + "Type", "GL");
      store.set(c + "LinkSpeed", "Auto");
      store.set(c + "ExtCredit", "0");
      store.set(c + "BBCredit", "16");
      store.set(c + "ISLSecurity", "Any");
      store.set(c + "MFSEnable", "False");
      store.set(c + "MFS_TOV", "10");
      store.set(c + "RSCNEnable", "True");
      for (const char* off : {"ALFairness", "ARB_FF", "LCFEnable", "NoClose", "VIEnable", "CheckAlps",
                              "ScanEnable", "AutoPerfTuning"})
        store.set(c + off, "False");
      for (const char* on : {"MSEnable", "FANEnable", "PDiscEnable"}) store.set(c + on, "True");
      store.set(c + "PrimaryTFPortMap", "-1");
      store.set(c + "BackupTFPortMap", "-1");
    }
  }
}

void um_port_config(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                    const SwitchProfile& p) {
  // RSCN enables (even ports send RSCNs) and loop priorities, 16 bytes each.
  auto rscn = std::make_shared<std::vector<std::uint8_t>>(16, 0);
  for (std::size_t i = 0; i < 16; i += 2) (*rscn)[i] = 1;
  auto loop = std::make_shared<std::vector<std::uint8_t>>(16, 0);
  utility[{39, -1}] = [rscn](const std::vector<std::uint8_t>&, std::uint16_t&) { return *rscn; };
  utility[{42, -1}] = [loop](const std::vector<std::uint8_t>&, std::uint16_t&) { return *loop; };
  utility[{40, -1}] = table_writer(rscn, 0, -1);
  utility[{41, -1}] = table_writer(loop, 0, -1);
  // Administrative port types (1 G/GL, 6 donor) after the port count.
  auto types = std::make_shared<std::vector<std::uint8_t>>(16, 1);
  for (std::size_t i = 0; i < 16 && i < p.um_port_types.size(); ++i)
    if (p.um_port_types[i] == 6) (*types)[i] = 6;
  utility[{kConfigCmd, 100}] = [types, p](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(100, 24);
    out[4] = p.ports;
    std::copy(types->begin(), types->end(), out.begin() + 8);
    return out;
  };
  utility[{kConfigCmd, 99}] = [types](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < 8 || payload[4] >= 16) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    (*types)[payload[4]] = payload[5];
    return sub_reply(99, 4);
  };
  // SNMP port names: 16 entries of 30 bytes.
  auto names = std::make_shared<std::vector<std::uint8_t>>(480, 0);
  for (int i = 0; i < 16; ++i) {
    const std::string name = "torvik port " + std::to_string(i);
    std::copy(name.begin(), name.end(), names->begin() + 30 * i);
  }
  utility[{kConfigCmd, 528}] = [names](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out = sub_reply(528, 484);
    std::copy(names->begin(), names->end(), out.begin() + 4);
    return out;
  };
  utility[{kConfigCmd, 529}] = table_writer(names, 4, 529);
  // The second switch-configuration write and the commands that make a
  // written configuration current.
  for (std::uint32_t sub : {6u, 102u})
    utility[{kConfigCmd, sub}] = [sub](const std::vector<std::uint8_t>&, std::uint16_t&) { return sub_reply(sub, 4); };
  auto five = utility[{kConfigCmd, 5}];
  utility[{kConfigCmd, 4}] = [five](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    return five(payload, flag);
  };
}

}  // namespace zvsim::swdevice
