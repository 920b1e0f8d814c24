// Every exported switch call that takes a port, slot, chassis or interface
// number, or an index or length into a caller's list, refuses a number the
// switch or the list does not have: -1, one past the end, 256 and the
// largest int. None answers success, none wraps to another port (the older
// platform's requests carry a port in one byte) and none sends a change to
// the switch. Both protocols, each against a simulated 16-port switch.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_ftp.h"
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
      // The older platform's stop ends whatever test runs, any port's.
      {"zsw_AsyncPortTestStop", Kind::Port, [](auto h, int v) { return zsw_AsyncPortTestStop(h, v); },
       {"utility 10/1"}},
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

// slots and interfaces: one past the profile's, where it has more.
void run_table(const zvsim::SwitchProfile& profile, const char* platform, int slots = 1, int interfaces = 1,
               int ports = 16) {
  Connected s(profile);
  ASSERT_NE(s.h, nullptr);
  for (const Row& r : rows()) {
    const int end = r.kind == Kind::Slot   ? slots
                    : r.kind == Kind::Eth  ? interfaces
                    : r.kind == Kind::Port ? ports
                                           : end_of(r.kind);
    for (int v : {-1, end, 256, INT_MAX}) {
      SCOPED_TRACE(std::string(platform) + " " + r.name + "(" + std::to_string(v) + ")");
      const std::size_t mark = s.peer.log().size();
      const ZSW_RESULT_T rc = r.call(s.h, v);
      EXPECT_NE(rc, ZSW_SUCCESS);
      for (const std::string& line : zvswtest::requests_since(s.peer.log(), mark)) {
        EXPECT_EQ(line.rfind("set Cmd.Switch.SaveConfig", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("set Cmd.Switch.ActConfig", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("set Cmd.Blade.", 0), std::string::npos) << line;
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

// Three slots, an I/O blade in slot 1 with iSCSI ports 0 to 7, two Ethernet
// interfaces: the slot rows reach the slot checks of a bladed switch
// instead of stopping at its missing features.
TEST(SwitchNumbers, BladedSwitchRefusesEveryNumberItLacks) {
  zvsim::SwitchProfile p;
  p.ports = 16;
  p.chassis_type = 56;
  p.flash_revision = 0x06020001;
  p.asic_type = "Lumox";
  p.attributes["Oper.Switch.BladedFeature"] = "True";
  p.attributes["Oper.Switch.GatewayTolmFeature"] = "True";
  p.attributes["Oper.Chassis.0.MaxSlots"] = "3";
  p.attributes["Oper.Blade.0.Type"] = "CPU";
  p.attributes["Oper.Blade.1.Type"] = "IO";
  p.attributes["Oper.Blade.1.FirstIPort"] = "0";
  p.attributes["Oper.Blade.1.InstalledIPorts"] = "8";
  run_table(p, "bladed", 3, 2);
}

TEST(SwitchNumbers, EightPortSwitchesRefuseEveryPortTheyLack) {
  zvsim::SwitchProfile text;
  text.ports = 8;
  run_table(text, "text-attribute, 8 ports", 1, 1, 8);
  zvsim::SwitchProfile older = *zvsim::SwitchProfile::named("torvik");
  older.ports = 8;
  run_table(older, "older platform, 8 ports", 1, 1, 8);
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

// A switch with an iSCSI gateway blade in slot 1 of three, iSCSI ports 16
// to 23: the gateway calls refuse every other slot and the iSCSI port calls
// and the IP ping every other port, before any blade or port of that number
// is asked about or changed; slot 1 itself is served, so the refusals are
// the slot's.
TEST(SwitchNumbers, GatewayBladeRefusesEverySlotAndIPortItLacks) {
  zvsim::SwitchProfile p;
  p.chassis_type = 56;
  p.flash_revision = 0x06020001;
  p.asic_type = "Lumox";
  auto& a = p.attributes;
  a["Oper.Switch.BladedFeature"] = "True";
  a["Oper.Switch.GatewayTolmFeature"] = "True";
  a["Oper.Switch.MaxIPorts"] = "24";
  a["Oper.Chassis.0.MaxSlots"] = "3";
  a["Oper.Blade.0.Type"] = "CPU";
  a["Oper.Blade.1.Type"] = "IO";
  a["Oper.Blade.1.FirstIPort"] = "16";
  a["Oper.Blade.1.InstalledIPorts"] = "8";
  a["Oper.Blade.1.InitiatorCount"] = "0";
  Connected s(p);
  ASSERT_NE(s.h, nullptr);
  s.peer.on_sml_set("Cmd.Blade.", [](const std::string&) { return 0; });
  const ZSW_TARGET_ID_T target{};
  const char* iqn = "iqn.2001-04.com.example:host";
  struct Row {
    const char* name;
    std::function<ZSW_RESULT_T(int)> call;
  };
  int count = 0;
  ZSW_INITIATOR_T* initiators = nullptr;
  const Row slotRows[] = {
      {"zsw_gwGetInitiators", [&](int v) { return zsw_gwGetInitiators(s.h, v, &count, &initiators); }},
      {"zsw_gwAddISCSIInitiator",
       [&](int v) { return zsw_gwAddISCSIInitiator(s.h, v, iqn, ZSW_IOSTYPE_WINDOWS, ZSW_FALSE, ""); }},
      {"zsw_gwRemoveISCSIInitiator", [&](int v) { return zsw_gwRemoveISCSIInitiator(s.h, v, iqn); }},
      {"zsw_gwAddISCSILunMask", [&](int v) { return zsw_gwAddISCSILunMask(s.h, v, iqn, &target, 0); }},
      {"zsw_gwRemoveISCSILunMask", [&](int v) { return zsw_gwRemoveISCSILunMask(s.h, v, iqn, &target, 0); }},
  };
  for (const Row& r : slotRows) {
    for (int v : {-1, 3, 256, INT_MAX}) {
      SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
      const std::size_t mark = s.peer.log().size();
      EXPECT_EQ(r.call(v), ZSW_ERR_INVALID_INSTANCE);
      for (const std::string& line : zvswtest::requests_since(s.peer.log(), mark)) {
        EXPECT_EQ(line.find("Blade." + std::to_string(v) + "."), std::string::npos) << line;
        EXPECT_EQ(line.rfind("set Cmd.", 0), std::string::npos) << line;
      }
    }
    EXPECT_EQ(r.call(1), ZSW_SUCCESS) << r.name;
  }
  // Port 15 stands below the blade's first iSCSI port.
  ZSW_IPORT_ATTRIBUTES_T attributes{};
  ZSW_IPORT_CONFIG_T config{};
  ZSW_IPORT_COUNTERS_T counters{};
  const Row portRows[] = {
      {"zsw_rtIPPing",
       [&](int v) {
         int answers = 7;
         return zsw_rtIPPing(s.h, v, "10.0.0.1", 1, &answers);
       }},
      {"zsw_swIPortGetAttributes", [&](int v) { return zsw_swIPortGetAttributes(s.h, v, &attributes); }},
      {"zsw_swIPortGetConfig", [&](int v) { return zsw_swIPortGetConfig(s.h, v, ZSW_FALSE, &config); }},
      {"zsw_swIPortSetConfig", [&](int v) { return zsw_swIPortSetConfig(s.h, v, config); }},
      {"zsw_swIPortGetCounters", [&](int v) { return zsw_swIPortGetCounters(s.h, v, &counters); }},
  };
  for (const Row& r : portRows) {
    for (int v : {-1, 15, 24, 256, INT_MAX}) {
      SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
      const std::size_t mark = s.peer.log().size();
      EXPECT_EQ(r.call(v), ZSW_ERR_INVALID_INSTANCE);
      for (const std::string& line : zvswtest::requests_since(s.peer.log(), mark)) {
        EXPECT_EQ(line.find("IPPing"), std::string::npos) << line;
        // Which blade holds port 15 is the switch's to say; past its
        // iSCSI ports nothing is asked.
        if (v != 15) EXPECT_EQ(line.find("IPort.0." + std::to_string(v) + "."), std::string::npos) << line;
        EXPECT_EQ(line.rfind("set Config.", 0), std::string::npos) << line;
      }
    }
  }
}

// A domain-and-port member names its port in the request's field: two
// hexadecimal digits in a text command (from 4096 on, more digits read as a
// port address), 16 bits in a utility message. Each way in, one member
// beyond the field: refused, and not one request sent, the zoneset's other
// zones included.
TEST(SwitchNumbers, ZoneMemberPortsBeyondTheRequestsFieldAreRefusedBeforeAnythingIsSent) {
  struct Platform {
    const char* name;
    zvsim::SwitchProfile profile;
    std::vector<int> ports;
    int highest;
  };
  zvsim::SwitchProfile text;
  text.ports = 16;
  const Platform platforms[] = {
      {"text-attribute", text, {-1, 256, 0x1000, INT_MAX}, 0xFF},
      {"older platform", *zvsim::SwitchProfile::named("torvik"), {-1, 0x10000, 256 << 16, INT_MAX}, 0xFFFF},
  };
  auto member = [](int port) {
    ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
    id.DomainPortID.DomainId = 1;
    id.DomainPortID.PortNo = port;
    return id;
  };
  // A zoneset of a good zone and one whose second member is the port.
  auto zoneset = [&](int port) {
    ZSW_FZS_ZONESET_T zs = zsw_ZonesetCreate("zs1");
    ZSW_FZS_ZONE_T good = zsw_ZoneCreate("good");
    zsw_ZoneAddMember(good, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, member(1)));
    ZSW_FZS_ZONE_T wide = zsw_ZoneCreate("wide");
    zsw_ZoneAddMember(wide, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, member(2)));
    zsw_ZoneAddMember(wide, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, member(port)));
    zsw_ZonesetAddZone(zs, good);
    zsw_ZonesetAddZone(zs, wide);
    return zs;
  };
  for (const Platform& p : platforms) {
    Connected s(p.profile);
    ASSERT_NE(s.h, nullptr);
    for (int port : p.ports) {
      ZSW_FZS_ZONEMEMBER_TYPE_T types[2] = {ZSW_ZMT_DOMAIN_PORT, ZSW_ZMT_DOMAIN_PORT};
      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T ids[2] = {member(3), member(port)};
      ZSW_FZS_ZONESET_T zs = zoneset(port);
      const std::vector<std::pair<const char*, std::function<ZSW_RESULT_T()>>> calls = {
          {"zsw_fzsAddZoneMembers", [&] { return zsw_fzsAddZoneMembers(s.h, "z1", 2, types, ids); }},
          {"zsw_fzsRemoveZoneMembers", [&] { return zsw_fzsRemoveZoneMembers(s.h, "z1", 2, types, ids); }},
          {"zsw_fzsAddZoneset", [&] { return zsw_fzsAddZoneset(s.h, zs); }},
          {"zsw_fzsCreateZone", [&] { return zsw_fzsCreateZone(s.h, zsw_ZonesetFindZone(zs, "wide")); }},
      };
      for (const auto& [name, call] : calls) {
        SCOPED_TRACE(std::string(p.name) + " " + name + " port " + std::to_string(port));
        const std::size_t mark = s.peer.log().size();
        const ZSW_RESULT_T rc = call();
        // Zone creation from an object is the text-attribute platform's alone.
        if (std::string(name) == "zsw_fzsCreateZone" && p.highest == 0xFFFF) {
          EXPECT_EQ(rc, ZSW_ERR_COMMAND_NOT_SUPPORTED);
        } else {
          EXPECT_EQ(rc, ZSW_ERR_INVALID_VALUE);
        }
        EXPECT_EQ(zvswtest::requests_since(s.peer.log(), mark), std::vector<std::string>{});
      }
      zsw_ZonesetDestroy(&zs);
    }
  }

  // The highest port each field holds still goes out, in its own digits.
  Connected s(text);
  s.peer.on_sml_set("Cmd.Zoning.", [](const std::string&) { return 0; });
  ZSW_FZS_ZONEMEMBER_TYPE_T type = ZSW_ZMT_DOMAIN_PORT;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id = member(0xFF);
  const std::size_t mark = s.peer.log().size();
  EXPECT_EQ(zsw_fzsAddZoneMembers(s.h, "z1", 1, &type, &id), ZSW_SUCCESS);
  const auto sent = zvswtest::requests_since(s.peer.log(), mark);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "set Cmd.Zoning.Zone.z1.AddZoneMember.01ff"), sent.end());
}

// The fabric ping's answer count sizes its block (one record each, at most
// the fabric walk's limit) and its time-out is a wait in 32-bit
// milliseconds: beyond either, refused before anything is asked.
TEST(SwitchNumbers, FabricPingRefusesCountsAndWaitsBeyondTheirFields) {
  zvsim::SwitchProfile p;
  p.ports = 16;
  Connected s(p);
  ASSERT_NE(s.h, nullptr);
  const std::uint8_t wwn[8] = {0x21, 0, 0, 0x1B, 0x32, 0, 0, 1};
  struct Case {
    int count, timeout;
  } cases[] = {{-1, 1}, {0, 1}, {16385, 1}, {INT_MAX, 1}, {1, -1}, {1, 4000001}, {1, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " answers, " + std::to_string(c.timeout) + " s");
    int count = 7;
    ZSW_FCPING_RESPONSE_T* responses = nullptr;
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_rtFabricPing(s.h, wwn, c.count, c.timeout, &count, &responses), ZSW_ERR_INVALID_VALUE);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(responses, nullptr);
    EXPECT_EQ(zvswtest::requests_since(s.peer.log(), mark), std::vector<std::string>{});
  }
}

// A firmware image of no bytes, or of a length below its own header, never
// reaches the older platform's switch.
TEST(SwitchNumbers, FirmwareImageOfNoLengthOrACutOneIsRefused) {
  Connected s(*zvsim::SwitchProfile::named("torvik"));
  ASSERT_NE(s.h, nullptr);
  const std::vector<std::uint8_t> image(64, 0);
  for (int size : {-1, 0, INT_MIN, 8}) {
    SCOPED_TRACE(size);
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_swFirmwareLoadImage(s.h, size, image.data(), nullptr), ZSW_ERR_INVALID_FIRMWARE_IMAGE);
    for (const std::string& line : zvswtest::requests_since(s.peer.log(), mark))
      EXPECT_EQ(line.find("/14"), std::string::npos) << line;
  }
}

// The library's own lists and texts, no switch: an index, count, position
// or length beyond what the caller's object holds is refused and the object
// left as it was. A slot size, a block's size and a count of the caller's
// arrays are the caller's own record: the library cannot tell a wrong one
// that stays within an int, so those rows try the sizes it can refuse.
TEST(SwitchNumbers, LocalListsAndTextsRefuseNumbersBeyondThem) {
  // Two zones of two members each; a list of two 64-character slots.
  ZSW_FZS_ZONESET_T zs = zsw_ZonesetCreate("zs1");
  for (const char* name : {"za", "zb"}) {
    ZSW_FZS_ZONE_T z = zsw_ZoneCreate(name);
    for (int port : {1, 2}) {
      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
      id.DomainPortID.DomainId = 1;
      id.DomainPortID.PortNo = port;
      ASSERT_EQ(zsw_ZoneAddMember(z, zsw_MemberCreate(ZSW_ZMT_DOMAIN_PORT, id)), ZSW_SUCCESS);
    }
    ASSERT_EQ(zsw_ZonesetAddZone(zs, z), ZSW_SUCCESS);
  }
  ZSW_FZS_ZONE_T zone = zsw_ZonesetListZones(zs, 0);
  char* list = nullptr;
  int count = 0;
  ASSERT_EQ(zsw_libAddStringToList("alpha", 64, &list, &count), ZSW_SUCCESS);
  ASSERT_EQ(zsw_libAddStringToList("beta", 64, &list, &count), ZSW_SUCCESS);
  const std::string listBytes(list, 128);
  auto listKept = [&] {
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(list, 128), listBytes);
  };
  // The zoneset's text in a block of its exact size.
  int xmlSize = 0;
  char* xml = nullptr;
  ASSERT_EQ(zsw_ZonesetSaveToXML(zs, &xmlSize, &xml), ZSW_SUCCESS);
  const int xmlLength = static_cast<int>(std::strlen(xml));
  const char nameText[] = "<name>zs1</name>";
  const char noName[] = "<zone>zs1</zone>";

  struct Row {
    const char* name;
    int end;  // one past what the object holds
    std::function<void(int)> check;
  };
  const Row table[] = {
      {"zsw_ZoneListMembers index", 2, [&](int v) { EXPECT_EQ(zsw_ZoneListMembers(zone, v), nullptr); }},
      {"zsw_ZonesetListZones index", 2, [&](int v) { EXPECT_EQ(zsw_ZonesetListZones(zs, v), nullptr); }},
      {"zsw_libDelStringFromList index", 2,
       [&](int v) {
         EXPECT_EQ(zsw_libDelStringFromList(v, 64, &list, &count), ZSW_ERR_INVALID_PARAMETER);
         listKept();
       }},
      // A slot whose list would outgrow an int: in 32 bits its size wrapped
      // to a small block and the new slot was cleared past it.
      {"zsw_libAddStringToList slot size", INT_MAX / 3 + 1,
       [&](int v) {
         if (v == 256) return;  // a slot size of its own
         EXPECT_EQ(zsw_libAddStringToList("gamma", v, &list, &count), ZSW_ERR_INVALID_PARAMETER);
         listKept();
       }},
      {"zsw_libDelStringFromList slot size", INT_MAX / 2 + 1,
       [&](int v) {
         if (v == 256) return;
         EXPECT_EQ(zsw_libDelStringFromList(0, v, &list, &count), ZSW_ERR_INVALID_PARAMETER);
         listKept();
       }},
      {"zsw_libFindStringInList slot size", INT_MAX / 2 + 1,
       [&](int v) {
         if (v != 256) EXPECT_EQ(zsw_libFindStringInList("none", v, list, count), -1);
       }},
      {"zsw_libFindStringInList count", INT_MAX / 64 + 1,
       [&](int v) {
         if (v != 256) EXPECT_EQ(zsw_libFindStringInList("none", 64, list, v), -1);
       }},
      // The text ends at its terminator: a length beyond it reads the same.
      {"zsw_ZonesetCreateFromXML length", xmlSize + 1,
       [&](int v) {
         ZSW_FZS_ZONESET_T back = zsw_ZonesetCreateFromXML(v, xml);
         if (v < xmlLength) {  // 256 cuts this text
           EXPECT_EQ(back, nullptr);
           return;
         }
         ASSERT_NE(back, nullptr);
         EXPECT_EQ(zsw_ZonesetGetZoneCount(back), 2);
         zsw_ZonesetDestroy(&back);
       }},
      {"zsw_xmlReadName length", static_cast<int>(sizeof nameText) + 1,
       [&](int v) {
         int at = 0;
         char* name = zsw_xmlReadName(nameText, v, &at);
         if (v < 0) {
           EXPECT_EQ(name, nullptr);
           EXPECT_EQ(at, 0);
         } else {
           ASSERT_NE(name, nullptr);
           EXPECT_STREQ(name, "zs1");
         }
         zsw_libFreeMemory(name);
         at = 0;
         EXPECT_EQ(zsw_xmlReadName(noName, v, &at), nullptr);
         EXPECT_EQ(at, 0);
       }},
      {"zsw_xmlReadName position", static_cast<int>(sizeof nameText),
       [&](int v) {
         int at = v;
         EXPECT_EQ(zsw_xmlReadName(nameText, static_cast<int>(sizeof nameText) - 1, &at), nullptr);
         EXPECT_EQ(at, v);
       }},
      // A position past the block the writers are given: nothing written,
      // the block and its size as they were.
      {"zsw_xmlWrite* position", 17,
       [&](int v) {
         const std::vector<std::function<int(char**, int*, int*)>> writers = {
             [](char** d, int* l, int* o) { return zsw_xmlWriteName(d, l, o, "zs1"); },
             [&](char** d, int* l, int* o) { return zsw_xmlWriteMember(d, l, o, zsw_ZoneListMembers(zone, 0)); },
             [&](char** d, int* l, int* o) { return zsw_xmlWriteZone(d, l, o, zone); },
             [&](char** d, int* l, int* o) { return zsw_xmlWriteZoneset(d, l, o, zs); },
         };
         for (std::size_t w = 0; w < writers.size(); ++w) {
           SCOPED_TRACE(w);
           auto* block = static_cast<char*>(std::malloc(16));
           std::memset(block, 'x', 16);
           char* data = block;
           int size = 16, at = v;
           EXPECT_EQ(writers[w](&data, &size, &at), 0);
           EXPECT_EQ(data, block);
           EXPECT_EQ(size, 16);
           EXPECT_EQ(at, v);
           EXPECT_EQ(std::string(data, 16), std::string(16, 'x'));
           std::free(data);
         }
       }},
      // A size with no block is no room: the text is written whole into a
      // block of its own, never into what the size claims.
      {"zsw_ZonesetSaveToXML size", xmlSize + 1,
       [&](int v) {
         char* block = nullptr;
         int size = v;
         ASSERT_EQ(zsw_ZonesetSaveToXML(zs, &size, &block), ZSW_SUCCESS);
         ASSERT_NE(block, nullptr);
         EXPECT_STREQ(block, xml);
         EXPECT_EQ(size, xmlSize);
         zsw_libFreeMemory(block);
       }},
      {"zsw_libAllocMem size", 0,
       [&](int v) {
         if (v != -1 && v != INT_MAX) return;
         void* block = std::malloc(8);
         std::memcpy(block, "kept", 5);
         void* before = block;
         const std::size_t size = v == -1 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(-1) / 2 + 1;
         EXPECT_EQ(zsw_libAllocMem(&block, size), ZSW_ERR_MEMORY_ALLOC_ERROR);
         EXPECT_EQ(block, before);
         EXPECT_STREQ(static_cast<char*>(block), "kept");
         std::free(block);
       }},
      // A negative data length is refused before the control connection
      // hears a word; a length beyond the data is the caller's record.
      {"zsw_ftpStoreBinary length", 0,
       [&](int v) {
         if (v != -1) return;
         int pair[2];
         ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
         const std::uint8_t data[4] = {1, 2, 3, 4};
         for (int length : {-1, INT_MIN})
           EXPECT_EQ(zsw_ftpStoreBinary(pair[0], data, length, "image", nullptr), ZSW_ERR_INVALID_PARAMETER);
         char got = 0;
         EXPECT_EQ(::read(pair[1], &got, 1), -1);
         ::close(pair[0]);
         ::close(pair[1]);
       }},
  };
  for (const Row& r : table) {
    for (int v : {-1, r.end, 256, INT_MAX}) {
      SCOPED_TRACE(std::string(r.name) + " " + std::to_string(v));
      r.check(v);
    }
  }
  // Too short: the zoneset's text cut anywhere is no zoneset, never a cut one.
  for (int length : {xmlLength / 2, xmlLength - 1}) EXPECT_EQ(zsw_ZonesetCreateFromXML(length, xml), nullptr) << length;
  std::free(list);
  zsw_libFreeMemory(xml);
  zsw_ZonesetDestroy(&zs);
}

}  // namespace
