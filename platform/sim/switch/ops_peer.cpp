#include "ops_peer.h"

#include <algorithm>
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
                              "Cmd.Switch.HotStart", "Cmd.Switch.FTFailover", "Cmd.Switch.DumpSupport",
                              "Cmd.Switch.CleanupImage", "Cmd.Switch.Fallback", "Cmd.Switch.TFTPGet"}) {
    const std::string exact = command;
    store.set_handler(exact, [exact, note](const std::string& c) {
      if (c != exact) return swsml::kAttributeNotFound;
      note("did " + exact);
      return 0;
    });
  }
  // The unpack's outcome follows from the peer (a timed notification).
  for (const char* prefix : {"Cmd.Switch.UnpackImage.", "Cmd.Switch.TFTPSetup."}) {
    store.set_handler(prefix, [note](const std::string& c) {
      note("did " + c);
      return 0;
    });
  }
}

void um_operations(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                   std::function<void(const std::string&)> note, std::shared_ptr<std::vector<std::uint8_t>> image) {
  // Block: seq(2) length(2) total(4) data, big-endian; the reply echoes the
  // first eight bytes.
  utility[{14, -1}] = [image, note](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < 8) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    const unsigned seq = payload[0] << 8 | payload[1];
    const std::size_t length = static_cast<std::size_t>(payload[2] << 8 | payload[3]);
    if (seq == 0) image->clear();
    const std::size_t take = std::min(length, payload.size() - 8);
    image->insert(image->end(), payload.begin() + 8, payload.begin() + 8 + static_cast<std::ptrdiff_t>(take));
    if (seq == 0) note("code load started");
    return std::vector<std::uint8_t>(payload.begin(), payload.begin() + 8);
  };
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
