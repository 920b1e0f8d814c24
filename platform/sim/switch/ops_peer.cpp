#include "ops_peer.h"

#include <memory>
#include <vector>

namespace zvsim::swdevice {

void sml_operations(swsml::Store& store, std::function<void(const std::string&)> note) {
  store.set("Oper.Switch.IsBeaconOn", "False");
  swsml::Store* s = &store;
  store.set_handler("Cmd.Switch.Beacon.", [s, note](const std::string& c) {
    const std::string on = c.substr(std::string("Cmd.Switch.Beacon.").size());
    if (on != "True" && on != "False") return swsml::kAttributeNotFound;
    s->set("Oper.Switch.IsBeaconOn", on);
    note("beacon " + on);
    return 0;
  });
  // The completion of the dump and the link drop of a hot start are the
  // peer's (timed notifications, knobs); these only take the commands.
  for (const char* command : {"Cmd.Switch.Reset", "Cmd.Switch.PostReset", "Cmd.Switch.Shutdown",
                              "Cmd.Switch.HotStart", "Cmd.Switch.FTFailover", "Cmd.Switch.DumpSupport"}) {
    const std::string exact = command;
    store.set_handler(exact, [exact, note](const std::string& c) {
      if (c != exact) return swsml::kAttributeNotFound;
      note("did " + exact);
      return 0;
    });
  }
}

void um_operations(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                   std::function<void(const std::string&)> note) {
  auto beacon = std::make_shared<bool>(false);
  // Beacon reply: the switch's locator byte and three reserved bytes.
  utility[{22, -1}] = [beacon](const std::vector<std::uint8_t>&, std::uint16_t&) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(*beacon ? 1 : 0), 0, 0, 0};
  };
  utility[{20, -1}] = [beacon, note](const std::vector<std::uint8_t>&, std::uint16_t&) {
    *beacon = true;
    note("beacon True");
    return std::vector<std::uint8_t>{};
  };
  utility[{21, -1}] = [beacon, note](const std::vector<std::uint8_t>&, std::uint16_t&) {
    *beacon = false;
    note("beacon False");
    return std::vector<std::uint8_t>{};
  };
  utility[{15, -1}] = [note](const std::vector<std::uint8_t>&, std::uint16_t&) {
    note("did reset");
    return std::vector<std::uint8_t>{};
  };
}

}  // namespace zvsim::swdevice
