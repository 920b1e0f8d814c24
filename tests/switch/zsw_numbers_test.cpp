// Every exported switch call that takes a port, slot, chassis or interface
// number, or an index or length into a caller's list, refuses a number the
// switch or the list does not have: -1, one past the end, 256 and the
// largest int. None answers success, none wraps to another port (the older
// platform's requests carry a port in one byte) and none sends a change to
// the switch. Both protocols, each against a simulated 16-port switch.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_gatewayapi.h"
#include "zsw_portapi.h"
#include "zsw_routeapi.h"
#include "zsw_securityapi.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"
#include "connected.h"

namespace {

using zswtest::Connected;

enum class Kind { Port, Slot, Chassis, Eth };

struct Row {
  const char* name;
  Kind kind;
  std::function<ZSW_RESULT_T(ZSW_SWITCH_HANDLE_T, int)> call;
  // Requests that would change the switch: none may go out.
  std::vector<std::string> changes;
};

// One past the last number of each kind on the simulated switches: 16
// ports, one blade slot, one chassis the library takes (0), one Ethernet
// interface.
int end_of(Kind k) {
  switch (k) {
    case Kind::Port: return 16;
    case Kind::Slot: return 1;
    case Kind::Chassis: return 2;
    case Kind::Eth: return 1;
  }
  return 0;
}

std::vector<Row> rows() {
  static ZSW_PORT_ATTRIBUTES_T port;
  static ZSW_PORT_CONFIG_T portConfig;
  static ZSW_PORT_CONFIG_CAPS_T caps;
  static ZSW_PORT_COUNTERS_T counters;
  static ZSW_TRANSCEIVER_ATTRIBUTES_T transceiver;
  static ZSW_TRANSCEIVER_DIAGNOSTICS_T diagnostics;
  static ZSW_IPORT_ATTRIBUTES_T iport;
  static ZSW_IPORT_CONFIG_T iportConfig;
  static ZSW_IPORT_COUNTERS_T iportCounters;
  static ZSW_BLADE_ATTRIBUTES_T blade;
  static ZSW_BLADE_CONFIG_T bladeConfig;
  static ZSW_CHASSIS_ATTRIBUTES_T chassis;
  static ZSW_NETWORK_CONFIG_T network;
  static ZSW_PORTBINDING_CONFIG_T binding;
  static ZSW_BEACON_STATUS_T beacon;
  static ZSW_PORTTEST_STATUS_T portTest;
  static ZSW_TEST_STATUS_T bladeTest;
  static ZSW_BOOLEAN_T passed;
  static std::uint32_t loops, errors;
  static int count;
  static ZSW_FAULT_RECORD_T* faults;
  static ZSW_INITIATOR_T* initiators;
  static ZSW_TARGET_T* targets;
  static ZSW_PRESENTED_TARGET_T* presented;
  static ZSW_LUNMASK_T* masks;
  const ZSW_TESTFRAME_T frame{};
  const std::vector<std::string> umPortWrites = {"utility 48/91", "utility 48/84", "utility 48/99", "utility 48/5",
                                                 "utility 48/4",  "utility 48/529"};
  return {
      {"zsw_swPortGetAttributes", Kind::Port, [](auto h, int v) { return zsw_swPortGetAttributes(h, v, &port); }, {}},
      {"zsw_swPortForceLip", Kind::Port, [](auto h, int v) { return zsw_swPortForceLip(h, v); },
       {"utility 48/91"}},
      {"zsw_swPortForceReset", Kind::Port, [](auto h, int v) { return zsw_swPortForceReset(h, v); },
       {"utility 48/84"}},
      {"zsw_swPortGetCounters", Kind::Port, [](auto h, int v) { return zsw_swPortGetCounters(h, v, &counters); },
       {}},
      {"zsw_swPortClearCounters", Kind::Port, [](auto h, int v) { return zsw_swPortClearCounters(h, v); }, {}},
      {"zsw_swPortGetConfigCaps", Kind::Port, [](auto h, int v) { return zsw_swPortGetConfigCaps(h, v, &caps); },
       {}},
      {"zsw_swPortGetConfig", Kind::Port,
       [](auto h, int v) { return zsw_swPortGetConfig(h, v, ZSW_FALSE, &portConfig); }, {}},
      // Port 0's configuration with a new name, for a port that is not there.
      {"zsw_swPortSetConfig", Kind::Port,
       [](auto h, int v) -> ZSW_RESULT_T {
         ZSW_PORT_CONFIG_T c{};
         if (zsw_swPortGetConfig(h, 0, ZSW_FALSE, &c) != ZSW_SUCCESS) return ZSW_ERR_FAILED;
         std::strcpy(c.SymbolicName, "elsewhere");
         return zsw_swPortSetConfig(h, v, c);
       },
       umPortWrites},
      {"zsw_swTransceiverGetAttributes", Kind::Port,
       [](auto h, int v) { return zsw_swTransceiverGetAttributes(h, v, &transceiver); }, {}},
      {"zsw_swTransceiverGetDiagnostics", Kind::Port,
       [](auto h, int v) { return zsw_swTransceiverGetDiagnostics(h, v, &diagnostics); }, {}},
      {"zsw_swIPortGetAttributes", Kind::Port, [](auto h, int v) { return zsw_swIPortGetAttributes(h, v, &iport); },
       {}},
      {"zsw_swIPortGetConfig", Kind::Port,
       [](auto h, int v) { return zsw_swIPortGetConfig(h, v, ZSW_FALSE, &iportConfig); }, {}},
      {"zsw_swIPortSetConfig", Kind::Port, [](auto h, int v) { return zsw_swIPortSetConfig(h, v, iportConfig); }, {}},
      {"zsw_swIPortGetCounters", Kind::Port,
       [](auto h, int v) { return zsw_swIPortGetCounters(h, v, &iportCounters); }, {}},
      {"zsw_AsyncPortTestStart", Kind::Port,
       [frame](auto h, int v) {
         return zsw_AsyncPortTestStart(h, v, ZSW_PORTTEST_INTERNAL, 1, frame, ZSW_FALSE, ZSW_FALSE);
       },
       {"utility 10/13"}},
      {"zsw_AsyncPortTestStop", Kind::Port, [](auto h, int v) { return zsw_AsyncPortTestStop(h, v); }, {}},
      {"zsw_AsyncPortTestStatus", Kind::Port, [](auto h, int v) { return zsw_AsyncPortTestStatus(h, v, &portTest); },
       {}},
      {"zsw_AsyncPortTestResults", Kind::Port,
       [](auto h, int v) { return zsw_AsyncPortTestResults(h, v, &loops, &errors); }, {}},
      {"zsw_OnlineTestStart", Kind::Port,
       [frame](auto h, int v) { return zsw_OnlineTestStart(h, v, 1, frame, ZSW_FALSE, ZSW_FALSE); }, {}},
      {"zsw_OnlineTestStatus", Kind::Port, [](auto h, int v) { return zsw_OnlineTestStatus(h, v, &portTest); }, {}},
      {"zsw_OnlineTestResults", Kind::Port,
       [](auto h, int v) { return zsw_OnlineTestResults(h, v, &loops, &errors); }, {}},
      {"zsw_LoopBackTestRun", Kind::Port,
       [](auto h, int v) { return zsw_LoopBackTestRun(h, ZSW_LOOPBACK_INTERNAL, v, &passed); }, {}},
      {"zsw_secGetPortBindingConfig", Kind::Port,
       [](auto h, int v) { return zsw_secGetPortBindingConfig(h, v, &binding); }, {}},
      {"zsw_secSetPortBindingConfig", Kind::Port,
       [](auto h, int v) { return zsw_secSetPortBindingConfig(h, v, binding); }, {}},
      {"zsw_swBladeGetAttributes", Kind::Slot, [](auto h, int v) { return zsw_swBladeGetAttributes(h, v, &blade); },
       {}},
      {"zsw_swBladeGetConfig", Kind::Slot,
       [](auto h, int v) { return zsw_swBladeGetConfig(h, ZSW_FALSE, v, &bladeConfig); }, {}},
      {"zsw_swBladeSetConfig", Kind::Slot, [](auto h, int v) { return zsw_swBladeSetConfig(h, v, bladeConfig); }, {}},
      {"zsw_swBladeForceReset", Kind::Slot, [](auto h, int v) { return zsw_swBladeForceReset(h, v); }, {}},
      {"zsw_swBladeResetIPorts", Kind::Slot, [](auto h, int v) { return zsw_swBladeResetIPorts(h, v); }, {}},
      {"zsw_swBladeGetBeacon", Kind::Slot, [](auto h, int v) { return zsw_swBladeGetBeacon(h, v, &beacon); }, {}},
      {"zsw_swBladeSetBeacon", Kind::Slot, [](auto h, int v) { return zsw_swBladeSetBeacon(h, v, ZSW_BS_ON); },
       {}},
      {"zsw_swBladeGetFaultList", Kind::Slot,
       [](auto h, int v) { return zsw_swBladeGetFaultList(h, v, &count, &faults); }, {}},
      {"zsw_AsyncBladeTestStart", Kind::Slot,
       [frame](auto h, int v) { return zsw_AsyncBladeTestStart(h, v, ZSW_BTT_OFFLINE_INTERNAL, 1, frame, ZSW_FALSE); },
       {}},
      {"zsw_AsyncBladeTestStop", Kind::Slot, [](auto h, int v) { return zsw_AsyncBladeTestStop(h, v); }, {}},
      {"zsw_AsyncBladeTestStatus", Kind::Slot,
       [](auto h, int v) { return zsw_AsyncBladeTestStatus(h, v, &bladeTest); }, {}},
      {"zsw_AsyncBladeTestResults", Kind::Slot,
       [](auto h, int v) { return zsw_AsyncBladeTestResults(h, v, &loops, &errors); }, {}},
      {"zsw_gwGetInitiators", Kind::Slot, [](auto h, int v) { return zsw_gwGetInitiators(h, v, &count, &initiators); },
       {}},
      {"zsw_gwGetTargets", Kind::Slot, [](auto h, int v) { return zsw_gwGetTargets(h, v, &count, &targets); }, {}},
      {"zsw_gwGetPresentedTargets", Kind::Slot,
       [](auto h, int v) { return zsw_gwGetPresentedTargets(h, v, &count, &presented); }, {}},
      {"zsw_gwGetLunMaskEntries", Kind::Slot,
       [](auto h, int v) { return zsw_gwGetLunMaskEntries(h, v, &count, &masks); }, {}},
      {"zsw_swChassisGetAttributes", Kind::Chassis,
       [](auto h, int v) { return zsw_swChassisGetAttributes(h, v, &chassis); }, {}},
      {"zsw_swNetworkGetSettings", Kind::Eth,
       [](auto h, int v) { return zsw_swNetworkGetSettings(h, ZSW_FALSE, v, &network); }, {}},
      {"zsw_swNetworkSetSettings", Kind::Eth, [](auto h, int v) { return zsw_swNetworkSetSettings(h, v, network); },
       {}},
  };
}

void run_table(const zvsim::SwitchProfile& profile, const char* platform) {
  Connected s(profile);
  ASSERT_NE(s.h, nullptr);
  for (const Row& r : rows()) {
    const int end = end_of(r.kind);
    for (int v : {-1, end, 256, INT_MAX}) {
      SCOPED_TRACE(std::string(platform) + " " + r.name + "(" + std::to_string(v) + ")");
      const std::size_t mark = s.peer.log().size();
      const ZSW_RESULT_T rc = r.call(s.h, v);
      EXPECT_NE(rc, ZSW_SUCCESS);
      for (const std::string& line : zvswtest::requests_since(s.peer.log(), mark)) {
        EXPECT_EQ(line.rfind("set Cmd.Switch.SaveConfig", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("set Cmd.Switch.ActConfig", 0), std::string::npos) << line;
        for (const std::string& change : r.changes) EXPECT_NE(line, change);
      }
    }
  }
}

TEST(SwitchNumbers, TextAttributeSwitchRefusesEveryNumberItLacks) {
  zvsim::SwitchProfile p;
  p.ports = 16;
  run_table(p, "text-attribute");
}

TEST(SwitchNumbers, OlderPlatformRefusesEveryNumberItLacks) {
  zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
  p.ports = 16;
  run_table(p, "older platform");
}

// The older platform's LIP carries the port in one byte: 260, -252 and 1000
// would loop ports 4 and 0xE8; the switch is asked for nothing but its
// configuration. A port it has is looped, with its own number.
TEST(SwitchNumbers, OlderPlatformLipNamesOnlyAPortTheSwitchHas) {
  Connected s(*zvsim::SwitchProfile::named("torvik"));
  std::vector<int> looped;
  s.peer.on_utility(48, 91, [&looped](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    looped.push_back(payload.size() > 4 ? payload[4] : -1);
    std::vector<std::uint8_t> out(8, 0);
    out[3] = 91;
    return out;
  });
  for (int port : {260, -252, 1000, 16, 20, 255}) {
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_swPortForceLip(s.h, port), ZSW_ERR_INVALID_VALUE) << port;
    EXPECT_TRUE(zvswtest::requests_since(s.peer.log(), mark).empty()) << port;
  }
  EXPECT_TRUE(looped.empty());
  ASSERT_EQ(zsw_swPortForceLip(s.h, 4), ZSW_SUCCESS);
  EXPECT_EQ(looped, std::vector<int>{4});

  // On a switch of eight ports, 8 fits the tables but is not there: the
  // switch's port count is read, nothing is looped.
  zvsim::SwitchProfile eight = *zvsim::SwitchProfile::named("torvik");
  eight.ports = 8;
  Connected e(eight);
  const std::size_t mark = e.peer.log().size();
  EXPECT_EQ(zsw_swPortForceLip(e.h, 8), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zvswtest::requests_since(e.peer.log(), mark), std::vector<std::string>{"utility 48/515"});
  EXPECT_EQ(zsw_swPortForceLip(e.h, 7), ZSW_SUCCESS);
}

// The counters of the older platform's 16-port switch: ports 16, 20 and 255
// fit the request's byte but are not there.
TEST(SwitchNumbers, OlderPlatformCountersOnlyForAPortTheSwitchHas) {
  Connected s(*zvsim::SwitchProfile::named("torvik"));
  ZSW_PORT_COUNTERS_T c{};
  for (int port : {16, 20, 255}) {
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_swPortGetCounters(s.h, port, &c), ZSW_ERR_INVALID_VALUE) << port;
    for (const std::string& line : zvswtest::requests_since(s.peer.log(), mark))
      EXPECT_EQ(line.find("48/1537"), std::string::npos) << line;
  }
  ASSERT_EQ(zsw_swPortGetCounters(s.h, 15, &c), ZSW_SUCCESS);
}

// The two platforms' name formats carry the port in one byte.
TEST(SwitchNumbers, PortNameFromNodeNameRefusesAPortBeyondAByte) {
  const std::uint8_t node[8] = {0x10, 0x00, 0x00, 0xC0, 0xDD, 0x01, 0x02, 0x03};
  std::uint8_t name[8] = {};
  for (int port : {-1, 256, INT_MAX, INT_MIN})
    EXPECT_EQ(zsw_libCalcPortNameFromNodeName(node, port, name), ZSW_ERR_INVALID_VALUE) << port;
  ASSERT_EQ(zsw_libCalcPortNameFromNodeName(node, 255, name), ZSW_SUCCESS);
  EXPECT_EQ(name[1], 255);
}

}  // namespace
