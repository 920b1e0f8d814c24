#include "ops_peer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace zvsim::swdevice {

void sml_operations(swsml::Store& store, int ports, std::function<void(const std::string&)> note) {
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
  // Test settings and commands of ports, blades and the switch; the
  // loopback's outcome follows from the peer (a timed notification).
  auto take = [note](const std::string& c) {
    note("did " + c);
    return 0;
  };
  store.set("Default.Switch.Test.FrameSize", "256");
  // Only the switch's own ports take a test: another number is no attribute.
  for (int port = 0; port < ports; ++port) {
    store.set("Default.UserPort.0." + std::to_string(port) + ".Test.FrameSize", "256");
    store.set_handler("Config.UserPort.0." + std::to_string(port) + ".Test.", take);
    store.set_handler("Cmd.UserPort.0." + std::to_string(port) + ".Test", take);
  }
  for (int slot = 0; slot < 16; ++slot) {
    store.set("Default.Blade." + std::to_string(slot) + ".Test.FrameSize", "256");
    store.set_handler("Config.Blade." + std::to_string(slot) + ".Test.", take);
    store.set_handler("Cmd.Blade." + std::to_string(slot) + ".Test", take);
  }
  store.set_handler("Config.Switch.Test.", take);
  store.set_handler("Cmd.Switch.Test", take);
  // The unpack's outcome follows from the peer (a timed notification).
  for (const char* prefix : {"Cmd.Switch.UnpackImage.", "Cmd.Switch.TFTPSetup."}) {
    store.set_handler(prefix, [note](const std::string& c) {
      note("did " + c);
      return 0;
    });
  }
}

void um_operations(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                   std::function<void(const std::string&)> note, std::shared_ptr<std::vector<std::uint8_t>> image,
                   std::shared_ptr<bool> held) {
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
  // Online loop-integrity tests of 16 ports (command 49): start (13) marks
  // the port running, every status read (10) counts a loop of each running
  // port unless the knob holds the counts, stop (1) ends every port's test,
  // 8 clears the log.
  struct Tests {
    std::uint8_t state[16] = {};
    std::uint32_t loops[16] = {};
    std::uint32_t fails[16] = {};
  };
  auto tests = std::make_shared<Tests>();
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  utility[{49, 13}] = [tests, note](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < 20 || payload[4] > 15) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    const int port = payload[4];
    tests->state[port] = 1;
    tests->loops[port] = 0;
    char line[96];
    std::snprintf(line, sizeof line, "port test %d length %u pattern %u count %u stop %u", port,
                  static_cast<unsigned>(payload[8] << 24 | payload[9] << 16 | payload[10] << 8 | payload[11]),
                  static_cast<unsigned>(payload[12] << 24 | payload[13] << 16 | payload[14] << 8 | payload[15]),
                  static_cast<unsigned>(payload[16] << 24 | payload[17] << 16 | payload[18] << 8 | payload[19]),
                  static_cast<unsigned>(payload[7]));
    note(line);
    return std::vector<std::uint8_t>(payload.begin(), payload.begin() + 4);
  };
  utility[{49, 1}] = [tests, note](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    for (auto& st : tests->state)
      if (st == 1) st = 0;
    note("port tests stopped");
    return std::vector<std::uint8_t>(payload.begin(), payload.begin() + 4);
  };
  utility[{49, 8}] = [note](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    note("port test log cleared");
    return std::vector<std::uint8_t>(payload.begin(), payload.begin() + 4);
  };
  utility[{49, 10}] = [tests, put32, held](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(156, 0);
    put32(out, 0, 10);
    out[5] = 16;
    out[6] = 16;
    for (int p = 0; p < 16; ++p) {
      if (tests->state[p] == 1 && !*held) ++tests->loops[p];
      out[12 + static_cast<std::size_t>(p)] = tests->state[p];
      put32(out, 28 + 4 * static_cast<std::size_t>(p), tests->loops[p]);
      put32(out, 92 + 4 * static_cast<std::size_t>(p), tests->fails[p]);
    }
    return out;
  };
  utility[{15, -1}] = [note](const std::vector<std::uint8_t>&, std::uint16_t&) {
    note("did reset");
    return std::vector<std::uint8_t>{};
  };
}

}  // namespace zvsim::swdevice
