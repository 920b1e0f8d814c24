// Port attributes, the connection's port-to-slot map and the port operations
// against simulated switches of both protocols.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_portapi.h"
#include "zsw_ports.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"
#include "unanswered.h"
#include "connected.h"

namespace {

// Adds to the shared connected switch the list of requests logged after a given position, so that
// a test can compare exactly what one call sent, in order, without the traffic of connecting.
struct Connected : zswtest::Connected {
  using zswtest::Connected::Connected;
  std::vector<std::string> since(std::size_t mark) const {
    return zvswtest::requests_since(peer.log(), mark);
  }
};

zvsim::SwitchProfile sml(std::uint32_t revision, bool bladed = false) {
  zvsim::SwitchProfile p;
  p.flash_revision = revision;
  // Enough ports for the numbers used below, with 99 still outside. The slot tests raise it to 80
  // to have ports that no blade claims.
  p.ports = 64;
  // Set only on request, so by default the tests meet a switch without blades, where the slot is
  // 0.
  if (bladed) p.attributes["Oper.Switch.BladedFeature"] = "True";
  return p;
}

// Returned by value, so a test can set port types or broken links in its own profile; the name
// must be known to the simulator, as the result is not checked.
zvsim::SwitchProfile torvik() { return *zvsim::SwitchProfile::named("torvik"); }

// ---- Attributes ------------------------------------------------------------------------

TEST(PortAttributes, CurrentFirmwareReadsEveryItemOnce) {
  Connected s(sml(0x07000000));
  // The port number is worked into both values, in the second byte of the name and the middle byte
  // of the address, so a value taken from another port would show.
  s.peer.set_attribute("Oper.UserPort.0.9.WWN", "2009000000C0DD01");
  s.peer.set_attribute("Oper.UserPort.0.9.PortID", "010900");
  const std::size_t mark = s.peer.log().size();
  ZSW_PORT_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swPortGetAttributes(s.h, 9, &a), ZSW_SUCCESS);
  const auto sent = s.since(mark);
  // The exact count is checked before lines are picked by position; it also catches an item that
  // is asked for twice.
  ASSERT_EQ(sent.size(), 20u) << "no transparent-mode map, no blade items";
  EXPECT_EQ(sent[0], "get Oper.UserPort.0.9.WWN");
  EXPECT_EQ(sent[13], "get Config.UserPort.0.9.RSCNEnable");
  EXPECT_EQ(sent[19], "get Oper.UserPort.0.9.IOStreamGuardMode");
  // The 16 hexadecimal characters taken in pairs, first pair first.
  const std::uint8_t wwn[8] = {0x20, 0x09, 0, 0, 0, 0xC0, 0xDD, 0x01};
  EXPECT_EQ(std::memcmp(a.PortName, wwn, 8), 0);
  // "010900" splits into 01 for the domain, 09 for the area and a last byte of 00.
  EXPECT_EQ(a.PortID.domain, 1);
  EXPECT_EQ(a.PortID.area, 9);
  EXPECT_EQ(a.OperationalState, ZSW_PS_ONLINE);
  EXPECT_EQ(a.OperationalType, ZSW_PORTTYPE_F);
  EXPECT_EQ(a.IsLoggedIn, ZSW_TRUE);
  EXPECT_EQ(a.LinkState, ZSW_LINKSTATE_ACTIVE);
  EXPECT_EQ(a.OperationalLinkSpeed, ZSW_LINKSPEED_4GIG);
  EXPECT_EQ(a.Credits, 16u);
  // The port runs as F. Only a donor has a port it donates to, so the field is -1.
  EXPECT_EQ(a.DonatedToPortNo, -1);
  EXPECT_EQ(a.DonorCredits, 12u);
  EXPECT_EQ(a.DonorGroupIndex, 2);
  EXPECT_EQ(a.TransType, ZSW_PMT_SFP);
  EXPECT_EQ(a.PerfTuningMode, ZSW_PTM_NORMAL);
  // RSCNEnable is read at position 13 and gives a first guard mode; the item at position 19, the
  // last one, then overrides it. Changing this order would change the result.
  EXPECT_EQ(a.IOStreamGuardMode, ZSW_IOSG_DISABLE) << "the guard mode replaces the RSCN reading";
  EXPECT_EQ(a.ActiveTFPortNoMap, -1);
  EXPECT_EQ(a.SlotNo, 0);
}

TEST(PortAttributes, ValuesThatShapeTheRecord) {
  // One case: items of port 4 to set before the read, named without their common prefix, and a
  // check on the record that comes back.
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;
    void (*check)(const ZSW_PORT_ATTRIBUTES_T&);
  };
  // The two WWN rows lie on either side of the 16 characters needed. The first and last bytes are
  // joined with OR, so the result is 0 only if both stayed 0. In the donor row "0x10" must give
  // 16, so the prefix of the number is respected.
  const Row rows[] = {
      {"WWN of 15 characters", {{"WWN", "2000000000C0DD0"}},
       [](const ZSW_PORT_ATTRIBUTES_T& a) { EXPECT_EQ(a.PortName[0] | a.PortName[7], 0); }},
      {"WWN of 17 characters", {{"WWN", "2000000000C0DD011"}},
       [](const ZSW_PORT_ATTRIBUTES_T& a) { EXPECT_EQ(a.PortName[0] | a.PortName[7], 0); }},
      {"not synchronised", {{"SyncStatus", "SyncLost"}},
       [](const ZSW_PORT_ATTRIBUTES_T& a) { EXPECT_EQ(a.OperationalLinkSpeed, ZSW_LINKSPEED_UNKNOWN); }},
      {"a non-donor naming a port", {{"DonatedToPort", "5"}},
       [](const ZSW_PORT_ATTRIBUTES_T& a) { EXPECT_EQ(a.DonatedToPortNo, -1); }},
      {"a donor in hexadecimal", {{"RunningType", "Donor"}, {"DonatedToPort", "0x10"}},
       [](const ZSW_PORT_ATTRIBUTES_T& a) { EXPECT_EQ(a.DonatedToPortNo, 16); }},
      {"empty port", {{"GBICType", "NotInstalled"}},
       [](const ZSW_PORT_ATTRIBUTES_T& a) { EXPECT_EQ(a.TransType, ZSW_PMT_NOT_INSTALLED) << "kept over the module type"; }},
  };
  // All rows share one switch, which is why each pass has to put the port's items back at its end.
  Connected s(sml(0x07000000));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& [item, value] : row.values) s.peer.set_attribute("Oper.UserPort.0.4." + item, value);
    ZSW_PORT_ATTRIBUTES_T a;
    ASSERT_EQ(zsw_swPortGetAttributes(s.h, 4, &a), ZSW_SUCCESS);
    row.check(a);
    for (const auto& [item, value] : row.values) s.peer.set_attribute_error("Oper.UserPort.0.4." + item, 0);
    // Restores the five items the rows change between them, whichever row has just run. A new row
    // that sets another item needs it restored here too, or its value leaks into the rows after
    // it.
    s.peer.set_attribute("Oper.UserPort.0.4.WWN", "2004000000C0DD01");
    s.peer.set_attribute("Oper.UserPort.0.4.SyncStatus", "SyncAcquired");
    s.peer.set_attribute("Oper.UserPort.0.4.RunningType", "F");
    s.peer.set_attribute("Oper.UserPort.0.4.DonatedToPort", "0");
    s.peer.set_attribute("Oper.UserPort.0.4.GBICType", "SFP");
  }
}

TEST(PortAttributes, OlderFirmwareTakesTheDonorGroupFromTheBlade) {
  {
    Connected s(sml(0x03000000));
    ZSW_PORT_ATTRIBUTES_T a;
    ASSERT_EQ(zsw_swPortGetAttributes(s.h, 5, &a), ZSW_SUCCESS);
    // 11 here against 12 on current firmware: the donor credits come from a different item on this
    // revision.
    EXPECT_EQ(a.DonorCredits, 11u);
    EXPECT_EQ(a.DonorGroupIndex, 0) << "the slot of a switch without blades";
  }
  // Before the feature query only the bladed platform has blades.
  zvsim::SwitchProfile p = sml(0x03000000);
  // sml() is called without its bladed flag: on this revision the chassis and chip types alone
  // must make the switch count as bladed.
  p.chassis_type = 25;
  p.asic_type = "Lumox";
  p.attributes["Oper.Chassis.0.MaxSlots"] = "2";
  p.attributes["Oper.Blade.0.Type"] = "CPU";
  p.attributes["Oper.Blade.1.Type"] = "IO";
  p.attributes["Oper.Blade.1.State"] = "Online";
  // Blade 1 starts at port 0 and has 64 ports, 0 to 63, so port 5 falls into slot 1.
  p.attributes["Oper.Blade.1.FirstUserPort"] = "0";
  p.attributes["Oper.Blade.1.UserPorts"] = "64";
  p.attributes["Oper.Blade.1.Instance"] = "IO-7";
  Connected s(p);
  ZSW_PORT_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swPortGetAttributes(s.h, 5, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.SlotNo, 1);
  // The group is the number at the end of the instance "IO-7", not the slot, which is 1. The two
  // values differ so that a mix-up would be noticed.
  EXPECT_EQ(a.DonorGroupIndex, 7);
  EXPECT_EQ(a.DonorCredits, 11u);
}

TEST(PortAttributes, RequiredItemFailureIsReturned) {
  Connected s(sml(0x07000000));
  // The credit has no substitute value, so failing to read it fails the call, while fields read
  // earlier keep what they got.
  s.peer.set_attribute_error("Oper.UserPort.0.2.MaxCredit", 4);
  ZSW_PORT_ATTRIBUTES_T a;
  EXPECT_EQ(zsw_swPortGetAttributes(s.h, 2, &a), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(a.OperationalState, ZSW_PS_ONLINE) << "read before the failure";
  // An unreadable RSCN setting ends the reading without error.
  s.peer.set_attribute_error("Oper.UserPort.0.3.RSCNEnable", 4);
  // The read goes to the Config item, as the request list in the first test shows; the Oper item
  // fails as well, so no second source can supply the value.
  s.peer.set_attribute_error("Config.UserPort.0.3.RSCNEnable", 4);
  EXPECT_EQ(zsw_swPortGetAttributes(s.h, 3, &a), ZSW_SUCCESS);
  // Reading stopped at the RSCN setting, so what comes after it stays unknown although the call
  // succeeds. The credits were read earlier and are valid.
  EXPECT_EQ(a.PerfTuningMode, ZSW_PTM_UNKNOWN);
  EXPECT_EQ(a.Credits, 16u);
}

TEST(PortAttributes, UtilityMessageCreditsFollowTheDonorGroup) {
  zvsim::SwitchProfile p = torvik();
  // Indexed by port: 5 and 6 are donors, 4 and 7 are not. All four belong to the same group of
  // four, ports 4 to 7.
  p.um_port_types = {1, 1, 1, 1, 1, 6, 6, 1};
  p.um_links_down = {3};
  Connected s(p);
  const std::size_t mark = s.peer.log().size();
  ZSW_PORT_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swPortGetAttributes(s.h, 4, &a), ZSW_SUCCESS);
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"utility 48/515", "utility 19/4", "utility 48/127",
                                                      "utility 52/0", "utility 48/1", "utility 39/0"}));
  // The port's own 8 credits and 8 from each of the donors 5 and 6 make 24.
  EXPECT_EQ(a.Credits, 24u) << "port 6 donates, port 7 does not";
  EXPECT_EQ(a.DonatedToPortNo, -1);
  EXPECT_EQ(a.DonorCredits, 0u);
  // The group is the port number divided by 4, so ports 4 to 7 are group 1.
  EXPECT_EQ(a.DonorGroupIndex, 1);
  EXPECT_EQ(a.PortID.area, 4);
  EXPECT_EQ(a.OperationalType, ZSW_PORTTYPE_F);
  EXPECT_EQ(a.OperationalLinkSpeed, ZSW_LINKSPEED_1GIG);
  EXPECT_EQ(a.IOStreamGuardMode, ZSW_IOSG_ENABLE);
  EXPECT_EQ(a.PortStatus, ZSW_HS_GOOD);

  ASSERT_EQ(zsw_swPortGetAttributes(s.h, 5, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.OperationalType, ZSW_PORTTYPE_Donor);
  // A donor keeps nothing for itself: its 8 credits show as DonorCredits and go to port 4, the
  // first port of its group.
  EXPECT_EQ(a.Credits, 0u);
  EXPECT_EQ(a.DonatedToPortNo, 4);
  EXPECT_EQ(a.DonorCredits, 8u);

  ASSERT_EQ(zsw_swPortGetAttributes(s.h, 3, &a), ZSW_SUCCESS);
  // The link of port 3 is down in this profile, so no speed is reported for it, while its
  // configured guard mode still is.
  EXPECT_EQ(a.LinkState, ZSW_LINKSTATE_INACTIVE);
  EXPECT_EQ(a.OperationalLinkSpeed, ZSW_LINKSPEED_UNKNOWN);
  EXPECT_EQ(a.EportConnState, 0);
  EXPECT_EQ(a.IOStreamGuardMode, ZSW_IOSG_DISABLE);

  for (int port : {-1, 16}) EXPECT_EQ(zsw_swPortGetAttributes(s.h, port, &a), ZSW_ERR_INVALID_VALUE) << port;
}

// ---- Slot map ------------------------------------------------------------------------------

TEST(SlotMap, RebuildEntersIoBladesInsideTheMap) {
  const ZSW_RESULT_T ok = ZSW_SUCCESS;
  // Each entry holds the type, state, first port and port count as text, then the result of
  // reading each of the four. The position in the array is the slot number entered in the map.
  const ZswSlotBlade blades[] = {
      {"CPU", "Online", "0", "0", {ok, ok, ok, ok}},
      {"IO", "Online", "0", "16", {ok, ok, ok, ok}},
      {"IO", "NotInstalled", "16", "16", {ok, ok, ok, ok}},
      {"IO", "Online", "-4", "8", {ok, ok, ok, ok}},     // below the map
      {"IO", "Online", "250", "8", {ok, ok, ok, ok}},    // past the map
      {"IO", "Online", "0x20", "0x10", {ok, ok, ok, ok}},
  };
  for (bool corvel : {false, true}) {
    SCOPED_TRACE(corvel ? "bladed platform" : "other platforms");
    std::uint8_t map[256];
    // 255 marks a port that no blade claims. The caller fills the map first, since the function
    // only enters what it finds.
    std::memset(map, 255, sizeof map);
    ASSERT_EQ(zsw_smlEnterSlots(blades, 6, corvel, map), ZSW_SUCCESS);
    EXPECT_EQ(map[15], 1);
    EXPECT_EQ(map[16], corvel ? 255 : 2) << "an empty slot of the bladed platform stays out";
    // Blade 3 would cover ports -4 to 3. It is left out entirely and not trimmed to 0 to 3, or
    // this entry would have become 3.
    EXPECT_EQ(map[0], 1) << "the negative blade claims nothing";
    // 250 + 8 goes past the 256 entries, so this blade is left out as well, even for the ports
    // that would fit.
    EXPECT_EQ(map[250], 255);
    EXPECT_EQ(map[255], 255);
    // "0x20" and "0x10" are read as 32 and 16, so slot 5 covers ports 32 to 47 and 48 is the first
    // one free.
    EXPECT_EQ(map[47], 5);
    EXPECT_EQ(map[48], 255);
  }
  // The second result belongs to the state, which has no text here. The error must be returned
  // before the missing text is used.
  const ZswSlotBlade unreadable[] = {{"IO", nullptr, "0", "1", {ok, ZSW_ERR_BAD_SML_CMD, ok, ok}}};
  std::uint8_t map[256] = {};
  EXPECT_EQ(zsw_smlEnterSlots(unreadable, 1, false, map), ZSW_ERR_BAD_SML_CMD);
}

TEST(SlotMap, RememberedSlotIsConfirmedOrRebuilt) {
  zvsim::SwitchProfile p = sml(0x07000000, true);
  p.ports = 80;
  p.attributes["Oper.Chassis.0.MaxSlots"] = "5";
  for (int i = 0; i < 3; ++i) p.attributes["Oper.Blade." + std::to_string(i) + ".Type"] = "CPU";
  for (int i : {3, 4}) {
    p.attributes["Oper.Blade." + std::to_string(i) + ".Type"] = "IO";
    p.attributes["Oper.Blade." + std::to_string(i) + ".State"] = "Online";
  }
  p.attributes["Oper.Blade.3.FirstUserPort"] = "32";
  // 17 ports from 32 reach port 48, and the next blade starts at 49. Port 48 is the one that
  // changes blades below.
  p.attributes["Oper.Blade.3.UserPorts"] = "17";
  p.attributes["Oper.Blade.4.FirstUserPort"] = "49";
  p.attributes["Oper.Blade.4.UserPorts"] = "8";
  Connected s(p);
  int slot = -1;
  ASSERT_EQ(zsw_smlFindSlot(s.h, 48, &slot), ZSW_SUCCESS);
  EXPECT_EQ(slot, 3);

  // Blade 3 now covers 32-47 and blade 4 starts at 48.
  s.peer.set_attribute("Oper.Blade.3.UserPorts", "16");
  s.peer.set_attribute("Oper.Blade.4.FirstUserPort", "48");
  std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_smlFindSlot(s.h, 47, &slot), ZSW_SUCCESS);
  EXPECT_EQ(slot, 3);
  // The map remembers slot 3 for port 47. Three items of that blade are enough to confirm that it
  // still covers 32 to 47, so the other blades are not read.
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"get Oper.Switch.MaxPorts", "get Oper.Blade.3.Type",
                                                      "get Oper.Blade.3.FirstUserPort", "get Oper.Blade.3.UserPorts"}));
  mark = s.peer.log().size();
  ASSERT_EQ(zsw_smlFindSlot(s.h, 48, &slot), ZSW_SUCCESS);
  EXPECT_EQ(slot, 4);
  // One request for the port count, three to find that blade 3 now ends at 47, then four items for
  // each of the five slots: 24 in all.
  EXPECT_EQ(s.since(mark).size(), 1u + 3u + 5u * 4u) << "checked, then rebuilt";

  // Unclaimed, out of the switch, out of the map.
  ASSERT_EQ(zsw_smlFindSlot(s.h, 70, &slot), ZSW_SUCCESS);
  EXPECT_EQ(slot, 255);
  EXPECT_EQ(zsw_smlFindSlot(s.h, 80, &slot), ZSW_ERR_INVALID_INSTANCE);
  EXPECT_EQ(zsw_smlFindSlot(s.h, -1, &slot), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_smlFindSlot(s.h, 256, &slot), ZSW_ERR_INVALID_VALUE);
}

// A rebuild starts from an empty map: a port that the blade which held it
// no longer claims is in no slot (255), in the lookup and in the port's
// attributes, not in the slot it had.
TEST(SlotMap, RebuildForgetsPortsNoBladeClaimsAnyMore) {
  zvsim::SwitchProfile p = sml(0x07000000, true);
  p.ports = 80;
  p.attributes["Oper.Chassis.0.MaxSlots"] = "5";
  for (int i = 0; i < 3; ++i) p.attributes["Oper.Blade." + std::to_string(i) + ".Type"] = "CPU";
  for (int i : {3, 4}) {
    p.attributes["Oper.Blade." + std::to_string(i) + ".Type"] = "IO";
    p.attributes["Oper.Blade." + std::to_string(i) + ".State"] = "Online";
  }
  p.attributes["Oper.Blade.3.FirstUserPort"] = "32";
  p.attributes["Oper.Blade.3.UserPorts"] = "16";
  p.attributes["Oper.Blade.4.FirstUserPort"] = "48";
  p.attributes["Oper.Blade.4.UserPorts"] = "16";
  Connected s(p);
  int slot = -1;
  // The first lookups fill the map with the old layout, so there is something out of date for the
  // later rebuilds to forget.
  ASSERT_EQ(zsw_smlFindSlot(s.h, 60, &slot), ZSW_SUCCESS);
  ASSERT_EQ(slot, 4);
  ASSERT_EQ(zsw_smlFindSlot(s.h, 40, &slot), ZSW_SUCCESS);
  ASSERT_EQ(slot, 3);

  // Blade 4 now holds 48-55 only; port 60 is nobody's. Port 40's blade left.
  s.peer.set_attribute("Oper.Blade.4.UserPorts", "8");
  ASSERT_EQ(zsw_smlFindSlot(s.h, 60, &slot), ZSW_SUCCESS);
  EXPECT_EQ(slot, 255);
  // The second way to lose a port: the blade's range stays the same, but its type no longer
  // carries user ports.
  s.peer.set_attribute("Oper.Blade.3.Type", "CPU");
  ASSERT_EQ(zsw_smlFindSlot(s.h, 40, &slot), ZSW_SUCCESS);
  EXPECT_EQ(slot, 255);
  ZSW_PORT_ATTRIBUTES_T a{};
  for (int port : {40, 60}) {
    ASSERT_EQ(zsw_swPortGetAttributes(s.h, port, &a), ZSW_SUCCESS) << port;
    EXPECT_EQ(a.SlotNo, 255) << port;
  }
  // Port 50 is still within 48 to 55. Emptying the map must not lose the ports whose blade still
  // claims them.
  ASSERT_EQ(zsw_smlFindSlot(s.h, 50, &slot), ZSW_SUCCESS);
  EXPECT_EQ(slot, 4);
}

TEST(SlotMap, SwitchWithoutBladesIsSlotZeroWithoutTraffic) {
  Connected s(sml(0x07000000));
  const std::size_t mark = s.peer.log().size();
  // Starts at a value that is not a valid slot, so that the 0 below must have been written by the
  // call.
  int slot = -1;
  ASSERT_EQ(zsw_smlFindSlot(s.h, 40, &slot), ZSW_SUCCESS);
  EXPECT_EQ(slot, 0);
  EXPECT_TRUE(s.since(mark).empty());
}

// ---- LIP and reset ----------------------------------------------------------------------------

TEST(PortOperations, SmlCommandsRunInsideTheAdministrativeSession) {
  Connected s(sml(0x07000000));
  std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swPortForceLip(s.h, 6), ZSW_SUCCESS);
  ASSERT_EQ(zsw_swPortForceReset(s.h, 6), ZSW_SUCCESS);
  // Each operation opens and releases a session of its own; none is carried over from the LIP to
  // the reset.
  EXPECT_EQ(s.since(mark),
            (std::vector<std::string>{"set Cmd.Switch.ReqAdmin", "set Cmd.UserPort.0.6.ForceLip",
                                      "set Cmd.Switch.RelAdmin", "set Cmd.Switch.ReqAdmin",
                                      "set Cmd.UserPort.0.6.Reset", "set Cmd.Switch.RelAdmin"}));
  mark = s.peer.log().size();
  EXPECT_EQ(zsw_swPortForceReset(s.h, 99), ZSW_ERR_BAD_SML_CMD);
  // The switch has 64 ports and refuses 99, but the session is released all the same.
  EXPECT_EQ(s.since(mark).back(), "set Cmd.Switch.RelAdmin");
  EXPECT_EQ(zsw_swPortForceLip(nullptr, 0), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swPortForceReset(nullptr, 0), ZSW_ERR_INVALID_PARAMETER);

  // Firmware of this revision has no LIP command, so the call is turned down without even asking
  // for the session.
  Connected old(sml(0x01020008));
  mark = old.peer.log().size();
  EXPECT_EQ(zsw_swPortForceLip(old.h, 6), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_TRUE(old.since(mark).empty());
}

TEST(PortOperations, UtilityMessageLipAndReset) {
  Connected s(torvik());
  std::size_t mark = s.peer.log().size();
  ASSERT_EQ(zsw_swPortForceLip(s.h, 3), ZSW_SUCCESS);
  // The LIP needs only the port count (48/515) to check its port before the command itself.
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"utility 48/515", "utility 48/91"}));
  mark = s.peer.log().size();
  ASSERT_EQ(zsw_swPortForceReset(s.h, 3), ZSW_SUCCESS);
  // A reset reads the configuration for the port's present state, then sends 48/84 twice: once to
  // take the port offline and once to bring it back.
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"utility 48/1", "utility 48/84", "utility 48/84"}));
  for (int port : {-1, 16}) {
    mark = s.peer.log().size();
    EXPECT_EQ(zsw_swPortForceReset(s.h, port), ZSW_ERR_INVALID_VALUE) << port;
    // The port is checked only after the configuration has been read, so a bad number still costs
    // that one request, but no state change follows.
    EXPECT_EQ(s.since(mark), std::vector<std::string>{"utility 48/1"});
  }
}

// Each request of a LIP or reset goes out twice at most (a resend after the
// first), then the call gives up with no response; a reset whose offline
// step went unanswered does not go on to bring the port back (a third
// "48/84").
TEST(PortOperations, UtilityMessageRequestsGoOutTwiceWhenUnanswered) {
  // The timeout differs by request: the state change of a reset is given ten times as long as the
  // LIP.
  const struct {
    const char* what;
    const char* request;
    std::uint32_t timeoutMs;
    ZSW_RESULT_T (*call)(ZSW_SWITCH_HANDLE_T, int);
  } rows[] = {
      {"LIP", "48/91", 5000, zsw_swPortForceLip},
      {"reset", "48/84", 50000, zsw_swPortForceReset},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Connected s(torvik());
    ASSERT_EQ(s.h->session->pingEnabled, 0) << "resends follow the answer wait only without pings";
    const auto got = zvswtest::unanswered(s.peer, s.h, r.request, r.timeoutMs, [&] { return r.call(s.h, 3); });
    EXPECT_EQ(got.rc, ZSW_ERR_NO_RESPONSE);
    // For the reset these are the offline step and its resend; the step that brings the port back
    // would have been a third send.
    EXPECT_EQ(got.sends, 2);
  }
}

TEST(PortOperations, UtilityMessageResetOfAnOfflinePortSendsNothing) {
  Connected s(torvik());
  // The port goes offline through the switch's own state write.
  std::vector<std::uint8_t> seen;
  // Succeeds while the port is online, so the refusal below is due to the changed state and not to
  // the port number.
  ASSERT_EQ(zsw_swPortForceReset(s.h, 2), ZSW_SUCCESS);
  s.peer.on_utility(48, 1, [](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> body(72, 0);
    body[3] = 1;
    body[4] = 16;
    // The port states start at byte 24, one for each port, so port 2 is at byte 26. It alone gets
    // 2 and the other 15 ports get 1.
    for (int p = 0; p < 16; ++p) body[24 + static_cast<std::size_t>(p)] = p == 2 ? 2 : 1;
    return body;
  });
  const std::size_t mark = s.peer.log().size();
  // Taking an offline port through a reset would end by bringing it online, so the call stops
  // after reading the state.
  EXPECT_EQ(zsw_swPortForceReset(s.h, 2), ZSW_ERR_MSGHDR_INVALID_STATE);
  EXPECT_EQ(s.since(mark), std::vector<std::string>{"utility 48/1"});
}

}  // namespace
