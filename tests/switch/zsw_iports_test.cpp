// iSCSI ports of the gateway blades against simulated switches: which ports
// and blades count, settings read and written, attributes and counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_iports.h"
#include "zsw_portapi.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"
#include "connected.h"

namespace {

// The chassis type the iSCSI front ends admit. The configuration tests swap it for 25 to see the
// same calls refused on another platform.
constexpr std::uint32_t kHalder = 56;

// A connected switch whose request log can be cut at a point: take mark() just before the call
// under test, then since(mark) gives the requests sent after it. Without the mark, requests from
// earlier calls in the same test would be counted too.
struct Connected : zswtest::Connected {
  using zswtest::Connected::Connected;
  std::size_t mark() const { return peer.sml_log().size(); }
  std::vector<std::string> since(std::size_t mark) const {
    return zvswtest::requests_since(peer.sml_log(), mark);
  }
};

// The gateway platform: a CPU blade in slot 0, a gateway blade in slot 1
// whose iSCSI ports are 16-23, an FC blade in slot 2.
zvsim::SwitchProfile gateway(bool feature = true) {
  zvsim::SwitchProfile p;
  p.chassis_type = kHalder;
  p.flash_revision = 0x06020001;
  p.asic_type = "Lumox";
  auto& a = p.attributes;
  a["Oper.Switch.BladedFeature"] = "True";
  // Without the feature the item is left out altogether, not set to "False".
  if (feature) a["Oper.Switch.GatewayTolmFeature"] = "True";
  a["Oper.Chassis.0.MaxSlots"] = "3";
  a["Oper.Blade.0.Type"] = "CPU";
  a["Oper.Blade.1.Type"] = "IO";
  // First port 16 with 8 installed gives ports 16 to 23; 24 is the first one past the blade.
  a["Oper.Blade.1.FirstIPort"] = "16";
  a["Oper.Blade.1.InstalledIPorts"] = "8";
  a["Oper.Blade.2.Type"] = "IO";
  // A first port of -1 with none installed makes slot 2 an IO blade without iSCSI ports, so the
  // type alone does not make a gateway blade.
  a["Oper.Blade.2.FirstIPort"] = "-1";
  a["Oper.Blade.2.InstalledIPorts"] = "0";
  return p;
}

// ---- Membership ------------------------------------------------------------------------

TEST(IPortMembership, PortsOfTheInstalledGatewayBlade) {
  zvsim::SwitchProfile p = gateway();
  p.attributes["Oper.IPort.0.20.BladeSlotNumber"] = "slot";  // looked for in 20 / 16 = 1
  // Port 3 names the gateway blade as its own, yet lies outside that blade's 16-23, so the slot
  // number alone does not admit it.
  p.attributes["Oper.IPort.0.3.BladeSlotNumber"] = "1";
  Connected s(p);
  // The rows take both ends of the blade's range and their outer neighbours, 15 and 24. Port 32
  // divides to slot 2 (32 / 16), the blade with no iSCSI ports.
  const struct {
    int port;
    ZSW_RESULT_T want;
  } rows[] = {{16, ZSW_SUCCESS}, {20, ZSW_SUCCESS}, {23, ZSW_SUCCESS}, {24, ZSW_ERR_INVALID_INSTANCE},
              {15, ZSW_ERR_INVALID_INSTANCE}, {3, ZSW_ERR_INVALID_INSTANCE}, {-1, ZSW_ERR_INVALID_INSTANCE},
              {32, ZSW_ERR_INVALID_INSTANCE}};
  for (const auto& r : rows) EXPECT_EQ(zsw_smlIsIPort(s.h, r.port), r.want) << r.port;

  // A port count that is no number is 128 ports; 128 is past them, unasked.
  s.peer.set_attribute("Oper.Switch.MaxIPorts", "many");
  const std::size_t mark = s.mark();
  EXPECT_EQ(zsw_smlIsIPort(s.h, 128), ZSW_ERR_INVALID_INSTANCE);
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"get Oper.Switch.MaxIPorts"}));
  // 127 is still below the assumed 128, so the switch is asked and its refusal comes back as a
  // command error, not as an invalid instance.
  EXPECT_EQ(zsw_smlIsIPort(s.h, 127), ZSW_ERR_BAD_SML_CMD) << "the simulated switch has no port 127";

  // A refused blade item has to surface as a command error. Reported as an invalid instance, it
  // would tell the caller that port 16 does not exist.
  s.peer.set_attribute_error("Oper.Blade.1.InstalledIPorts", 4);
  EXPECT_EQ(zsw_smlIsIPort(s.h, 16), ZSW_ERR_BAD_SML_CMD);
}

TEST(IPortMembership, GatewayBlades) {
  Connected s(gateway());
  // MaxSlots is 3, so slots 0 to 2 exist. An existing slot with another kind of blade gets a
  // different result from a slot outside the chassis.
  const struct {
    int slot;
    ZSW_RESULT_T want;
  } rows[] = {{1, ZSW_SUCCESS},
              {0, ZSW_ERR_NOT_SUPPORTED_BY_BLADE},
              {2, ZSW_ERR_NOT_SUPPORTED_BY_BLADE},
              {3, ZSW_ERR_INVALID_INSTANCE},
              {-1, ZSW_ERR_INVALID_INSTANCE}};
  for (const auto& r : rows) EXPECT_EQ(zsw_smlIsIPBlade(s.h, r.slot), r.want) << r.slot;
  // Slot 1 and port 16 are valid on the gateway platform, so here the missing feature alone
  // decides the result.
  Connected without(gateway(false));
  EXPECT_EQ(zsw_smlIsIPBlade(without.h, 1), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_smlIsIPort(without.h, 16), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

// ---- Configuration ---------------------------------------------------------------------

TEST(IPortConfig, FrontEndsAdmitOnlyTheGatewayPlatformWithItsFeature) {
  // Each pass meets one of the two conditions and misses the other: first the right chassis
  // without the feature, then the feature on chassis type 25. Neither is enough alone.
  for (bool feature : {false, true}) {
    zvsim::SwitchProfile p = feature ? gateway() : gateway(false);
    if (feature) p.chassis_type = 25;  // the feature on another bladed platform
    Connected s(p);
    ZSW_IPORT_CONFIG_T c;
    // The fill pattern lets the check below tell a record the call cleared from one it never
    // touched.
    std::memset(&c, 0x5A, sizeof c);
    const std::size_t mark = s.mark();
    EXPECT_EQ(zsw_swIPortGetConfig(s.h, 16, ZSW_FALSE, &c), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(c.SymbolicName[0], 0) << "cleared";
    EXPECT_EQ(zsw_swIPortSetConfig(s.h, 16, c), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    ZSW_IPORT_ATTRIBUTES_T a;
    EXPECT_EQ(zsw_swIPortGetAttributes(s.h, 16, &a), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    ZSW_IPORT_COUNTERS_T n;
    EXPECT_EQ(zsw_swIPortGetCounters(s.h, 16, &n), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    // The refusal is reached without a single request to the switch, for reads and for the write
    // alike.
    EXPECT_TRUE(s.since(mark).empty());
  }
  EXPECT_EQ(zsw_swIPortGetConfig(nullptr, 16, ZSW_FALSE, nullptr), ZSW_ERR_INVALID_PARAMETER);
}

TEST(IPortConfig, ReadsEveryFieldWithItsDefault) {
  zvsim::SwitchProfile p = gateway();
  // These items sit under "Default.", which the call reads when its third argument is ZSW_TRUE;
  // with ZSW_FALSE it reads "Config.". The odd values show the parsing: empty or non-numeric text
  // falls back to the field's built-in value, and 0x2328 is read as 9000.
  p.attributes["Default.IPort.0.17.TCPPort"] = "";
  p.attributes["Default.IPort.0.17.VLAN_ID"] = "none";
  p.attributes["Default.IPort.0.17.MTUSize"] = "0x2328";
  p.attributes["Default.IPort.0.17.VLAN_Priority"] = "7";
  p.attributes["Default.IPort.0.17.SymPortName"] = std::string(300, 'n');
  Connected s(p);
  ZSW_IPORT_CONFIG_T c;
  ASSERT_EQ(zsw_swIPortGetConfig(s.h, 17, ZSW_FALSE, &c), ZSW_SUCCESS);
  EXPECT_STREQ(c.SymbolicName, "iport-17");
  EXPECT_EQ(c.LinkSpeed, ZSW_LINKSPEED_1GIG);
  EXPECT_STREQ(c.IPAddress, "10.0.1.33");
  EXPECT_STREQ(c.IPMask, "255.255.255.0");
  EXPECT_STREQ(c.GatewayAddress, "10.0.1.1");
  EXPECT_STREQ(c.ISNSIPAddress, "0.0.0.0");
  EXPECT_EQ(c.TCPPort, 3260);
  EXPECT_EQ(c.TCPSelectiveAckEnabled, ZSW_TRUE);
  EXPECT_EQ(c.MaxFirstBurst, 65536u);
  EXPECT_EQ(c.ISNSTCPPort, 3205);
  EXPECT_EQ(c.VLanIdentifier, 1);

  ASSERT_EQ(zsw_swIPortGetConfig(s.h, 17, ZSW_TRUE, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.TCPPort, 3260) << "empty";
  EXPECT_EQ(c.VLanIdentifier, 45) << "not a number";
  EXPECT_EQ(c.MTUSize, 9000) << "hexadecimal";
  EXPECT_EQ(c.VLanPriority, 7);
  // Of the 300 characters 255 are kept, which leaves room for the terminator.
  EXPECT_EQ(std::strlen(c.SymbolicName), 255u) << "cut to the field";

  // The same record still holds an MTU of 9000 from the read before. Finding 0 after the failure
  // shows that the call clears the record first and then fills it item by item.
  s.peer.set_attribute_error("Config.IPort.0.17.MTUSize", 4);
  EXPECT_EQ(zsw_swIPortGetConfig(s.h, 17, ZSW_FALSE, &c), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(c.TCPPort, 3260) << "read before the failure";
  EXPECT_EQ(c.MTUSize, 0) << "not read";
  EXPECT_EQ(zsw_swIPortGetConfig(s.h, 24, ZSW_FALSE, &c), ZSW_ERR_INVALID_INSTANCE);
}

TEST(IPortConfig, WritesOnlyWhatChangedInOneEdit) {
  Connected s(gateway());
  ZSW_IPORT_CONFIG_T c;
  ASSERT_EQ(zsw_swIPortGetConfig(s.h, 18, ZSW_FALSE, &c), ZSW_SUCCESS);
  std::size_t mark = s.mark();
  ASSERT_EQ(zsw_swIPortSetConfig(s.h, 18, c), ZSW_SUCCESS);
  // The write reads the current settings to compare with, so "get" requests are expected. With no
  // difference not even the admin request or the edit is started.
  for (const auto& line : s.since(mark)) EXPECT_EQ(line.rfind("get ", 0), 0u) << "unchanged: nothing set: " << line;

  std::snprintf(c.SymbolicName, sizeof c.SymbolicName, "%s", "array.west");
  std::snprintf(c.IPAddress, sizeof c.IPAddress, "%s", "10.0.2.7");
  c.JumboFramesEnabled = 7;  // not TRUE: the same as False
  c.MTUSize = 9000;
  c.WindowScalingFactor = 3;
  c.VLanEnabled = ZSW_TRUE;
  c.VLanIdentifier = 300;
  mark = s.mark();
  ASSERT_EQ(zsw_swIPortSetConfig(s.h, 18, c), ZSW_SUCCESS);
  auto sent = s.since(mark);
  // The reads made for the comparison are dropped, which leaves the exact order of the commands
  // that change something.
  std::vector<std::string> sets;
  for (const auto& line : sent)
    if (line.rfind("set ", 0) == 0) sets.push_back(line);
  EXPECT_EQ(sets, (std::vector<std::string>{
                      "set Cmd.Switch.ReqAdmin", "set Cmd.Switch.EditConfig",
                      "set Config.IPort.0.18.SymPortName.array.west", "set Config.IPort.0.18.IPAddress.0a000207",
                      "set Config.IPort.0.18.MTUSize.9000", "set Config.IPort.0.18.WindowScalingFactor.3",
                      "set Config.IPort.0.18.VLAN_Enabled.True", "set Config.IPort.0.18.VLAN_ID.300",
                      "set Cmd.Switch.SaveConfig", "set Cmd.Switch.ActConfig", "set Cmd.Switch.RelAdmin"}));
  // Reading back shows that the edit took effect and that the hexadecimal address returns in
  // dotted form.
  ZSW_IPORT_CONFIG_T back;
  ASSERT_EQ(zsw_swIPortGetConfig(s.h, 18, ZSW_FALSE, &back), ZSW_SUCCESS);
  EXPECT_STREQ(back.SymbolicName, "array.west");
  EXPECT_STREQ(back.IPAddress, "10.0.2.7");
  EXPECT_EQ(back.VLanIdentifier, 300);
}

TEST(IPortConfig, RefusedWritesSendNothing) {
  Connected s(gateway());
  ZSW_IPORT_CONFIG_T c;
  ASSERT_EQ(zsw_swIPortGetConfig(s.h, 19, ZSW_FALSE, &c), ZSW_SUCCESS);
  const struct {
    const char* what;
    void (*change)(ZSW_IPORT_CONFIG_T&);
    ZSW_RESULT_T want;
  } rows[] = {
      {"an address that is none", [](ZSW_IPORT_CONFIG_T& x) { std::snprintf(x.IPMask, 256, "255.255.0"); },
       ZSW_ERR_INVALID_IPADDRESS},
      {"an empty gateway", [](ZSW_IPORT_CONFIG_T& x) { x.GatewayAddress[0] = '\0'; }, ZSW_ERR_INVALID_IPADDRESS},
      {"a name too long for its command",
       [](ZSW_IPORT_CONFIG_T& x) {
         // 240 characters fit the field but not the command: "Config.IPort.0.19.SymPortName." puts
         // 30 more in front, 270 in all.
         std::memset(x.SymbolicName, 'a', 240);
         x.SymbolicName[240] = '\0';
       },
       ZSW_ERR_INVALID_SML_CMD_LEN},
      {"a name filling its field without an end",
       [](ZSW_IPORT_CONFIG_T& x) { std::memset(x.SymbolicName, 'a', sizeof x.SymbolicName); },
       ZSW_ERR_INVALID_SML_CMD_LEN},
      {"a name that would end the command",
       [](ZSW_IPORT_CONFIG_T& x) { std::snprintf(x.SymbolicName, 256, "a;Cmd.Switch.Reset"); }, ZSW_ERR_INVALID_VALUE},
  };
  for (const auto& r : rows) {
    // Each row starts from a fresh copy of the settings read above, so one row's bad value cannot
    // cause the next row's result.
    ZSW_IPORT_CONFIG_T changed = c;
    // A valid change goes along with the bad one. If fields were checked while being sent, this
    // one could reach the switch before the refusal, so the whole record has to be checked first.
    changed.MTUSize = 9000;
    r.change(changed);
    const std::size_t mark = s.mark();
    EXPECT_EQ(zsw_swIPortSetConfig(s.h, 19, changed), r.want) << r.what;
    for (const auto& line : s.since(mark)) EXPECT_EQ(line.rfind("get ", 0), 0u) << r.what << ": " << line;
  }
}

TEST(IPortConfig, SwitchRefusingTheGroupCancelsTheEdit) {
  Connected s(gateway());
  ZSW_IPORT_CONFIG_T c;
  ASSERT_EQ(zsw_swIPortGetConfig(s.h, 16, ZSW_FALSE, &c), ZSW_SUCCESS);
  // The switch answers this one item with an error in the middle of an open edit, after admin
  // rights and the edit were granted.
  s.peer.on_sml_set("Config.IPort.0.16.MTUSize.", [](const std::string&) { return 4; });
  c.MTUSize = 9000;
  const std::size_t mark = s.mark();
  EXPECT_EQ(zsw_swIPortSetConfig(s.h, 16, c), ZSW_ERR_BAD_SML_CMD);
  const auto sent = s.since(mark);
  // Guards the index size() - 2 below. The edit is cancelled before the admin rights are released,
  // so neither is left behind on the switch.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "set Cmd.Switch.CancelConfig");
  EXPECT_EQ(sent.back(), "set Cmd.Switch.RelAdmin");
}

// ---- Attributes and counters -----------------------------------------------------------

TEST(IPortAttributes, ReadsTheOperationalItems) {
  zvsim::SwitchProfile p = gateway();
  // A count that is no number reads as 0 here, unlike the counters further down, where it reads as
  // all ones.
  p.attributes["Oper.IPort.0.21.OpenConnections"] = "lots";
  p.attributes["Oper.IPort.0.21.BaseName"] = std::string(400, 'b');
  Connected s(p);
  ZSW_IPORT_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swIPortGetAttributes(s.h, 21, &a), ZSW_SUCCESS);
  EXPECT_STREQ(a.SymbolicName, "iport-21");
  EXPECT_EQ(a.PortNo, 21);
  EXPECT_EQ(a.SlotNo, 1);
  EXPECT_EQ(a.LinkState, ZSW_LINKSTATE_ACTIVE);
  EXPECT_EQ(a.LinkSpeed, ZSW_LINKSPEED_1GIG);
  EXPECT_EQ(std::strlen(a.BaseName), 255u);
  EXPECT_STREQ(a.MacAddress, "00:c0:dd:00:10:15");
  EXPECT_STREQ(a.AsicVersion, "A2");
  EXPECT_EQ(a.OpenTCPConnections, 0) << "not a number";
  // The error comes after the link state in reading order, so that field is filled although the
  // call as a whole fails.
  s.peer.set_attribute_error("Oper.IPort.0.21.LinkRate", 4);
  EXPECT_EQ(zsw_swIPortGetAttributes(s.h, 21, &a), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(a.LinkState, ZSW_LINKSTATE_ACTIVE) << "read before the failure";
}

TEST(IPortCounters, EveryCounterInRecordOrder) {
  zvsim::SwitchProfile p = gateway();
  p.attributes["Oper.IPort.0.22.TargetCmds"] = "n/a";
  p.attributes["Oper.IPort.0.22.C64.TCPTxSegments"] = "5000000000";
  Connected s(p);
  ZSW_IPORT_COUNTERS_T c;
  ASSERT_EQ(zsw_swIPortGetCounters(s.h, 22, &c), ZSW_SUCCESS);
  // The expected values depend on the port: 122 and 222 for port 22 here, 123 for port 23 in the
  // next test.
  EXPECT_EQ(c.Interrupts, 122u);
  EXPECT_EQ(c.InitiatorCommands, 222u);
  EXPECT_EQ(c.TargetCommands, 0xFFFFFFFFu) << "not a number";
  // Walks the 64-bit counters as one run from the first of them, so it relies on the fields lying
  // next to each other in the record. The expected values rise by one, 22000, 22001 and so on, so
  // a counter stored in its neighbour's place shows up.
  const ZSW_INT64* wide = &c.IPDgramReassembly;
  for (int k = 0; k < 64; ++k) {
    std::uint64_t v;
    std::memcpy(&v, &wide[k], sizeof v);
    EXPECT_EQ(v, 22000u + static_cast<unsigned>(k)) << k;
  }
  std::uint64_t last;
  std::memcpy(&last, &c.TCPTxSegments, sizeof last);
  // Cut to 32 bits, 5000000000 would come out as 705032704.
  EXPECT_EQ(last, 5000000000ull) << "counters above 32 bits";
}

TEST(IPortCounters, AFailedResponseLeavesTheRestAllOnes) {
  Connected s(gateway());
  s.peer.set_attribute_error("Oper.IPort.0.23.C64.IPRxPackets", 4);  // the 10th response
  ZSW_IPORT_COUNTERS_T c;
  EXPECT_EQ(zsw_swIPortGetCounters(s.h, 23, &c), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(c.Interrupts, 123u);
  std::uint64_t v;
  std::memcpy(&v, &c.IPRxOutOfOrder, sizeof v);
  EXPECT_EQ(v, 23005u) << "the ninth";
  std::memcpy(&v, &c.IPRxPackets, sizeof v);
  // All ones marks a counter that was not read, which a 0 could not be told from. It covers the
  // refused counter and also the last one, far behind it.
  EXPECT_EQ(v, ~0ull);
  std::memcpy(&v, &c.TCPTxSegments, sizeof v);
  EXPECT_EQ(v, ~0ull);
  ZSW_IPORT_COUNTERS_T z;
  // Port 24 is past the blade. The record is zeroed before the port is checked, and the all-ones
  // fill is not reached, so a refused port leaves zeros, not ones.
  EXPECT_EQ(zsw_swIPortGetCounters(s.h, 24, &z), ZSW_ERR_INVALID_INSTANCE);
  EXPECT_EQ(z.Interrupts, 0u) << "cleared, never filled";
}

}  // namespace
