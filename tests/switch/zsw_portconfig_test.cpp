// Port configuration against simulated switches of both protocols: what a
// port may be set to, its settings, and the exact writes a change makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_portapi.h"
#include "zsw_portconfig.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"
#include "unanswered.h"
#include "connected.h"

namespace {

// Adds log helpers to the shared connected switch. A test takes mark() after its setup, makes the
// call it is about, and compares since(mark) or writes(mark), so that requests from connecting and
// from earlier reads stay out of the expected lists.
struct Connected : zswtest::Connected {
  using zswtest::Connected::Connected;
  // A position in the growing log, not a copy of it: take it after the last setup call and before
  // the call under test.
  std::size_t mark() const { return peer.log().size(); }
  std::vector<std::string> since(std::size_t mark) const {
    return zvswtest::requests_since(peer.log(), mark);
  }
  // Only the SML sets and utility requests after mark.
  std::vector<std::string> writes(std::size_t mark) const {
    // Reads are dropped only for SML, where they begin with "get ". A utility line holds just two
    // numbers, so reads and writes both stay in, and the tests of the older platform sort out the
    // known reads themselves.
    std::vector<std::string> out;
    for (const auto& line : since(mark))
      if (line.rfind("set ", 0) == 0 || line.rfind("utility ", 0) == 0) out.push_back(line);
    return out;
  }
};

// The default revision is higher than the ones used for older firmware below (0x01040000 and
// 0x01050000), so a test meets the full set of settings unless it asks for less.
zvsim::SwitchProfile sml(std::uint32_t revision = 0x07000000) {
  zvsim::SwitchProfile p;
  p.flash_revision = revision;
  return p;
}

zvsim::SwitchProfile transparent() {
  // Built on sml() with its default revision, so that what differs in these tests comes from the
  // mode and not from the firmware.
  zvsim::SwitchProfile p = sml();
  p.attributes["Config.Switch.TransparentMode"] = "True";
  return p;
}

// The lookup result is dereferenced unchecked, so the name must be one the simulator knows.
// Returning by value lets a test change ports or types without touching another test's profile.
zvsim::SwitchProfile torvik() { return *zvsim::SwitchProfile::named("torvik"); }

// ---- Capabilities ----------------------------------------------------------------------

TEST(PortConfigCaps, OptionListsOfATextAttributeSwitch) {
  Connected s(sml());
  ZSW_PORT_CONFIG_CAPS_T c;
  ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 3, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.MaxSymbolicNameLen, 32);
  // Counts are asserted, not merely expected, before entries are read: an entry at or past the
  // count need not have been filled in.
  ASSERT_EQ(c.SupportedStatesCount, 3);
  EXPECT_EQ(c.SupportedStates[1], ZSW_PS_OFFLINE);
  EXPECT_EQ(c.SupportedTypesCount, 5);
  // Fixed speeds come first and automatic last, so with four entries 4 Gb/s is at index 2 and
  // automatic at index 3.
  ASSERT_EQ(c.SupportedSpeedsCount, 4);
  EXPECT_EQ(c.SupportedSpeeds[2], ZSW_LINKSPEED_4GIG);
  EXPECT_EQ(c.SupportedSpeeds[3], ZSW_LINKSPEED_AUTO);
  EXPECT_EQ(c.EditExtendedCredit, ZSW_TRUE);
  EXPECT_EQ(c.EditLCFEnable, ZSW_TRUE);
  EXPECT_EQ(c.EditVIEnable, ZSW_FALSE) << "one option is no choice";
  // The lists have no gaps for missing modes. Without the hard lock the partial lock moves up to
  // index 0, the place the full lock takes when the switch has it, so callers must read the values
  // and not rely on positions.
  ASSERT_EQ(c.SupportedMFSModesCount, 2);
  EXPECT_EQ(c.SupportedMFSModes[0], ZSW_MFS_PARTIAL_LOCK) << "the switch has no hard lock";
  EXPECT_EQ(c.SupportedMFSModes[1], ZSW_MFS_NORMAL);
  ASSERT_EQ(c.SupportedIOStreamGuardModesCount, 2) << "automatic needs its feature";
  EXPECT_EQ(c.SupportedIOStreamGuardModes[0], ZSW_IOSG_ENABLE);
  EXPECT_EQ(c.SupportedIOStreamGuardModes[1], ZSW_IOSG_DISABLE);
  EXPECT_EQ(c.EditFANEnable, ZSW_TRUE);
  EXPECT_EQ(c.EditTFPortMap, ZSW_FALSE);
  // A null output pointer is an invalid parameter, a different result from the invalid value given
  // for a bad port or setting.
  EXPECT_EQ(zsw_swPortGetConfigCaps(s.h, 3, nullptr), ZSW_ERR_INVALID_PARAMETER);
}

// Each block connects its own switch, so features and error answers set for one case cannot reach
// the next.
TEST(PortConfigCaps, SpeedsGuardModesAndLocksByTheSwitch) {
  {
    Connected s(sml());
    // Set after connecting and still seen in the result, so the speeds are read from the switch at
    // the time of the call and not remembered from the connection.
    s.peer.set_attribute_error("Oper.UserPort.0.2.SpeedsSupported", 4);
    s.peer.set_attribute("Oper.UserPort.0.3.SpeedsSupported", "4Gb/s");
    ZSW_PORT_CONFIG_CAPS_T c;
    ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 2, &c), ZSW_SUCCESS);
    EXPECT_EQ(c.SupportedSpeedsCount, 3) << "unreadable: 1G, 2G and automatic";
    EXPECT_EQ(c.SupportedSpeeds[1], ZSW_LINKSPEED_2GIG);
    EXPECT_EQ(c.SupportedSpeeds[2], ZSW_LINKSPEED_AUTO);
    ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 3, &c), ZSW_SUCCESS);
    EXPECT_EQ(c.SupportedSpeedsCount, 1) << "a single speed gets no automatic entry";
    std::string many;
    // Makes 20 items, one 1Gb/s and nineteen 2Gb/s. Repeated speeds are not folded together,
    // otherwise the count below would be 3; the list takes the first 15 and keeps its sixteenth
    // place for automatic.
    for (int i = 0; i < 20; ++i) many += i == 0 ? "1Gb/s" : ",2Gb/s";
    s.peer.set_attribute("Oper.UserPort.0.4.SpeedsSupported", many);
    ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 4, &c), ZSW_SUCCESS);
    EXPECT_EQ(c.SupportedSpeedsCount, 16) << "15 speeds and automatic";
    EXPECT_EQ(c.SupportedSpeeds[15], ZSW_LINKSPEED_AUTO);
    // The type options have no fallback list, unlike the speeds: the same error code 4 now fails
    // the whole call.
    s.peer.set_attribute_error("Options.UserPort.0.4.Type", 4);
    EXPECT_EQ(zsw_swPortGetConfigCaps(s.h, 4, &c), ZSW_ERR_BAD_SML_CMD);
  }
  {
    zvsim::SwitchProfile p = sml();
    p.attributes["Oper.Switch.AutoIOSGFeature"] = "True";
    p.attributes["Config.Switch.MFSHardEnable"] = "True";
    Connected s(p);
    ZSW_PORT_CONFIG_CAPS_T c;
    ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 1, &c), ZSW_SUCCESS);
    // The automatic guard mode is added behind enable and disable, while the hard lock goes in
    // front of the other lock modes.
    EXPECT_EQ(c.SupportedIOStreamGuardModesCount, 3);
    EXPECT_EQ(c.SupportedIOStreamGuardModes[2], ZSW_IOSG_AUTO);
    EXPECT_EQ(c.SupportedMFSModes[0], ZSW_MFS_FULL_LOCK);
  }
  {
    zvsim::SwitchProfile p = sml();
    // This merge mode takes enable out of the guard list, so disable moves from index 1 to index
    // 0.
    p.attributes["Config.Zoning.MergeMode"] = "Interop_2";
    Connected s(p);
    ZSW_PORT_CONFIG_CAPS_T c;
    ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 1, &c), ZSW_SUCCESS);
    ASSERT_EQ(c.SupportedIOStreamGuardModesCount, 1) << "no enable in that mode";
    EXPECT_EQ(c.SupportedIOStreamGuardModes[0], ZSW_IOSG_DISABLE);
  }
  {
    zvsim::SwitchProfile p = sml();
    p.asic_type = "Lumox";  // the 10 Gb/s platform
    Connected s(p);
    // The platform alone does not cut the type list. Port 1 offers 10 Gb/s and gets G and F
    // without extended credit, while port 2 of the same switch keeps its five types.
    s.peer.set_attribute("Oper.UserPort.0.1.SpeedsSupported", "10Gb/s");
    ZSW_PORT_CONFIG_CAPS_T c;
    ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 1, &c), ZSW_SUCCESS);
    ASSERT_EQ(c.SupportedTypesCount, 2);
    EXPECT_EQ(c.SupportedTypes[0], ZSW_PORTTYPE_G);
    EXPECT_EQ(c.SupportedTypes[1], ZSW_PORTTYPE_F);
    EXPECT_EQ(c.EditExtendedCredit, ZSW_FALSE);
    ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 2, &c), ZSW_SUCCESS);
    EXPECT_EQ(c.SupportedTypesCount, 5) << "a 4 Gb/s port keeps its types";
  }
}

TEST(PortConfigCaps, TransparentModeEditsOnlyTheTfMaps) {
  Connected s(transparent());
  ZSW_PORT_CONFIG_CAPS_T c;
  ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 1, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.EditTFPortMap, ZSW_TRUE);
  // The flags are listed by hand: a new edit flag in the structure is not checked in this mode
  // until it is added here.
  for (ZSW_BOOLEAN_T e : {c.EditExtendedCredit, c.EditLCFEnable, c.EditVIEnable, c.EditAutoPerfTuning, c.EditMSEnable,
                          c.EditScanEnable, c.EditALFairness, c.EditARB_FF, c.EditNoClose, c.EditPDiscEnable,
                          c.EditFANEnable})
    EXPECT_EQ(e, ZSW_FALSE);
  // An empty list says the same for a choice of modes as a false edit flag does for a switch
  // setting: nothing here can be changed.
  EXPECT_EQ(c.SupportedMFSModesCount, 0);
  EXPECT_EQ(c.SupportedIOStreamGuardModesCount, 0);
  EXPECT_EQ(c.SupportedSpeedsCount, 4) << "states, types and speeds are still read";
}

TEST(PortConfigCaps, FixedTableOfTheOlderPlatform) {
  Connected s(torvik());
  const std::size_t mark = s.mark();
  // The two ports stand on either side of the donor rule: 4 % 4 is 0, which leaves two types, and
  // 5 % 4 is 1, which gives three.
  for (int port : {4, 5}) {
    ZSW_PORT_CONFIG_CAPS_T c;
    ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, port, &c), ZSW_SUCCESS);
    EXPECT_EQ(c.MaxSymbolicNameLen, 29);
    EXPECT_EQ(c.SupportedTypesCount, port == 5 ? 3 : 2) << "donor only off a multiple of 4";
    EXPECT_EQ(c.SupportedMFSModesCount, 3);
    EXPECT_EQ(c.SupportedSpeedsCount, 1);
    EXPECT_EQ(c.EditALFairness, ZSW_TRUE);
    EXPECT_EQ(c.EditMSEnable, ZSW_FALSE);
  }
  // One request for each of the two calls shows that the capabilities come from a fixed table; the
  // switch is asked only so that the port number can be checked.
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"utility 48/515", "utility 48/515"}))
      << "the port count alone";
  ZSW_PORT_CONFIG_CAPS_T c;
  // Below the range, the first port past the 16 present, and a number whose low byte is 0, which
  // would pass as port 0 if it were cut to a byte before the check.
  for (int port : {-1, 16, 256})
    EXPECT_EQ(zsw_swPortGetConfigCaps(s.h, port, &c), ZSW_ERR_INVALID_VALUE) << "a port the switch lacks";
}

// ---- Reading ---------------------------------------------------------------------------

TEST(PortConfigRead, CurrentAndDefaultSettings) {
  Connected s(sml());
  // The MFS mode is worked out from two attributes: the port's own enable, here True, and the
  // switch's hard lock, here False, which together give the partial lock.
  s.peer.set_attribute("Config.UserPort.0.6.MFSEnable", "True");
  s.peer.set_attribute("Config.Switch.MFSHardEnable", "False");
  s.peer.set_attribute_error("Config.UserPort.0.6.ExtCredit", 4);
  s.peer.set_attribute("Config.UserPort.0.6.BBCredit", "-3x");
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 6, ZSW_FALSE, &c), ZSW_SUCCESS);
  EXPECT_STREQ(c.SymbolicName, "port-6");
  EXPECT_EQ(c.State, ZSW_PS_ONLINE);
  EXPECT_EQ(c.Type, ZSW_PORTTYPE_GL);
  EXPECT_EQ(c.LinkSpeed, ZSW_LINKSPEED_AUTO);
  EXPECT_EQ(c.ExtendedCredit, 0u) << "unreadable is no error";
  // Parsing stops at the x and gives -3, which the unsigned field holds as 2^32 - 3 = 0xFFFFFFFD.
  EXPECT_EQ(c.BBCredit, 0xFFFFFFFDu) << "the leading signed digits";
  EXPECT_EQ(c.ISLSecurity, ZSW_IS_ANY);
  EXPECT_EQ(c.MFSMode, ZSW_MFS_PARTIAL_LOCK) << "no hard lock";
  EXPECT_EQ(c.MFS_TOV, 10u);
  // RSCN on and the guard disabled are one setting seen from two sides: enabling the guard is
  // written as RSCNEnable.False in the write test below.
  EXPECT_EQ(c.RSCNEnable, ZSW_TRUE);
  EXPECT_EQ(c.IOStreamGuardMode, ZSW_IOSG_DISABLE);
  EXPECT_EQ(c.PDiscEnable, ZSW_TRUE);
  EXPECT_EQ(c.FANEnable, ZSW_TRUE);
  // -1 stands for no map. It is the value outside transparent mode and also the reading of "None"
  // within it.
  EXPECT_EQ(c.PrimaryTFPortMap, -1);
  EXPECT_EQ(c.BackupTFPortMap, -1);
  // ZSW_TRUE asks for the default settings instead of the current ones, so the name "port-6" gives
  // way to an empty one.
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 6, ZSW_TRUE, &c), ZSW_SUCCESS);
  EXPECT_STREQ(c.SymbolicName, "");
  // Not every unreadable setting is passed over: ExtCredit above became 0, but the same error on
  // LCFEnable ends the call. The output may then be partly filled, so callers must go by the
  // result code.
  s.peer.set_attribute_error("Config.UserPort.0.6.LCFEnable", 4);
  EXPECT_EQ(zsw_swPortGetConfig(s.h, 6, ZSW_FALSE, &c), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(c.ISLSecurity, ZSW_IS_ANY) << "read before the failure";
}

TEST(PortConfigRead, OlderFirmwareAsksLessAndTransparentModeAsksTheMaps) {
  {
    Connected s(sml(0x01040000));
    const std::size_t mark = s.mark();
    ZSW_PORT_CONFIG_T c;
    ASSERT_EQ(zsw_swPortGetConfig(s.h, 1, ZSW_FALSE, &c), ZSW_SUCCESS);
    std::size_t gets = 0;
    // Only "get " lines are counted, so that other traffic does not disturb the total of 18 port
    // settings plus one switch-wide hard lock.
    for (const auto& line : s.since(mark)) gets += line.rfind("get ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(gets, 19u) << "18 settings and the hard lock";
    // Settings this firmware is not asked for still get a definite value, and not the same one for
    // each: scanning reads as off, PDisc as on.
    EXPECT_EQ(c.ScanEnable, ZSW_FALSE);
    EXPECT_EQ(c.PDiscEnable, ZSW_TRUE) << "not asked: on";
  }
  zvsim::SwitchProfile p = transparent();
  // The maps arrive as text: "5" becomes the number 5 and the word "None" becomes -1.
  p.attributes["Config.UserPort.0.1.PrimaryTFPortMap"] = "5";
  p.attributes["Config.UserPort.0.1.BackupTFPortMap"] = "None";
  Connected s(p);
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 1, ZSW_FALSE, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.PrimaryTFPortMap, 5);
  EXPECT_EQ(c.BackupTFPortMap, -1);
}

TEST(PortConfigRead, OlderPlatformTables) {
  zvsim::SwitchProfile p = torvik();
  // Indexed by port: ports 0 to 4 hold 1 and port 5 holds 6. The configuration read turns the 1 of
  // port 4 into GL and the 6 of port 5 into a donor.
  p.um_port_types = {1, 1, 1, 1, 1, 6};
  Connected s(p);
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &c), ZSW_SUCCESS);
  EXPECT_STREQ(c.SymbolicName, "torvik port 5");
  EXPECT_EQ(c.Type, ZSW_PORTTYPE_Donor);
  EXPECT_EQ(c.RSCNEnable, ZSW_TRUE) << "odd ports send no RSCN";
  EXPECT_EQ(c.IOStreamGuardMode, ZSW_IOSG_DISABLE);
  EXPECT_EQ(c.PDiscEnable, ZSW_FALSE);
  EXPECT_EQ(c.MSEnable, ZSW_TRUE);
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 4, ZSW_FALSE, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.Type, ZSW_PORTTYPE_GL);
  // The opposite of port 5, whose guard is disabled, so the two ports together cover both values
  // of the byte table behind the guard mode.
  EXPECT_EQ(c.IOStreamGuardMode, ZSW_IOSG_ENABLE);
  // The defaults do not follow the port's current settings: PDisc is on here although port 5 reads
  // it as off.
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 4, ZSW_TRUE, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.PDiscEnable, ZSW_TRUE) << "factory defaults";
  EXPECT_EQ(c.Type, ZSW_PORTTYPE_GL);
  // 300 does not fit in a byte either; cut to eight bits it would be 44. The check has to use the
  // full number.
  for (int port : {-1, 16, 300}) EXPECT_EQ(zsw_swPortGetConfig(s.h, port, ZSW_FALSE, &c), ZSW_ERR_INVALID_VALUE) << port;
}

TEST(PortConfigRead, OlderPlatformWithMorePortsThanItsTables) {
  zvsim::SwitchProfile p = torvik();
  // With 20 ports, port 16 passes the check against the switch's port count, so its refusal must
  // come from the size of the tables.
  p.ports = 20;
  Connected s(p);
  ZSW_PORT_CONFIG_T c;
  EXPECT_EQ(zsw_swPortGetConfig(s.h, 16, ZSW_FALSE, &c), ZSW_ERR_INVALID_VALUE) << "past the 16-entry tables";
  // With 20 entries per table the MFS byte of port 9 lies past the body.
  EXPECT_EQ(zsw_swPortGetConfig(s.h, 9, ZSW_FALSE, &c), ZSW_ERR_INVALID_VALUE);
  // Port 7 still has its bytes inside the body, so the bounds check works port by port and does
  // not reject the whole switch.
  EXPECT_EQ(zsw_swPortGetConfig(s.h, 7, ZSW_FALSE, &c), ZSW_SUCCESS);
}

// A switch whose configuration body holds fewer ports than it has: a port
// past the body's count is refused (read and write), never taken for
// another port's bytes, and nothing is written.
TEST(PortConfigRead, OlderPlatformWithFewerPortsInItsConfiguration) {
  zvsim::SwitchProfile p = torvik();
  // The switch still counts 16 ports but its configuration covers only 0 to 3, so the two limits
  // differ and the smaller one has to decide.
  p.um_config_ports = 4;
  Connected s(p);
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 2, ZSW_FALSE, &c), ZSW_SUCCESS);
  // Kept as the reference for the last checks: port 2 must read the same after the refused writes
  // to other ports.
  const ZSW_PORT_CONFIG_T first = c;
  ZSW_PORT_CONFIG_T held = c;
  // The first port past the body's count, the one after it, and the last port the switch has.
  for (int port : {4, 5, 15}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(zsw_swPortGetConfig(s.h, port, ZSW_FALSE, &c), ZSW_ERR_INVALID_VALUE);
    // Switches the mode on each pass, so each write asks for something other than the pass before
    // and is not just a repeat.
    held.MFSMode = held.MFSMode == ZSW_MFS_NORMAL ? ZSW_MFS_PARTIAL_LOCK : ZSW_MFS_NORMAL;
    const std::size_t mark = s.mark();
    EXPECT_EQ(zsw_swPortSetConfig(s.h, port, held), ZSW_ERR_INVALID_VALUE);
    for (const auto& line : s.writes(mark)) {
      // The requests counted as reads. Any other line fails the test, so a new read made by the
      // library must be added here and in the refused-changes test further down.
      const bool read = line == "utility 48/515" || line == "utility 48/1" || line == "utility 48/100" ||
                        line == "utility 39/0" || line == "utility 42/0" || line == "utility 48/528";
      EXPECT_TRUE(read) << line;
    }
  }
  ZSW_PORT_CONFIG_T again;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 2, ZSW_FALSE, &again), ZSW_SUCCESS);
  EXPECT_EQ(again.State, first.State);
  EXPECT_EQ(again.MFSMode, first.MFSMode);
  EXPECT_EQ(again.Type, first.Type);
}

// ---- Writing, SML ----------------------------------------------------------------------

TEST(PortConfigWrite, UnchangedSendsNothingAndChangesAreOneEdit) {
  Connected s(sml());
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 2, ZSW_FALSE, &c), ZSW_SUCCESS);
  std::size_t mark = s.mark();
  // The settings are compared with what the switch holds, so an unedited record opens no
  // administrative session and no edit.
  ASSERT_EQ(zsw_swPortSetConfig(s.h, 2, c), ZSW_SUCCESS);
  EXPECT_TRUE(s.writes(mark).empty());

  // The dot and the blank are deliberate: attribute paths are themselves divided by dots, and the
  // name must still reach the switch and come back whole.
  std::snprintf(c.SymbolicName, sizeof c.SymbolicName, "%s", "tape.lib 1");
  c.State = ZSW_PS_OFFLINE;
  c.LinkSpeed = ZSW_LINKSPEED_2GIG;
  c.BBCredit = 12;
  c.MFSMode = ZSW_MFS_PARTIAL_LOCK;
  c.IOStreamGuardMode = ZSW_IOSG_ENABLE;
  // This contradicts the guard mode set just above. Enabling the guard sends RSCNEnable.False, and
  // the expected list holds that one RSCN line only.
  c.RSCNEnable = ZSW_TRUE;  // not looked at when the guard mode changes
  c.PDiscEnable = ZSW_FALSE;
  c.ARB_FF = 3;  // not TRUE: unchanged
  mark = s.mark();
  ASSERT_EQ(zsw_swPortSetConfig(s.h, 2, c), ZSW_SUCCESS);
  // The order is part of the check: session and edit opened, the seven changed settings sent in
  // between, then save, activate and release. The partial lock needs only the port's MFSEnable;
  // the switch-wide hard lock is not written.
  EXPECT_EQ(s.writes(mark),
            (std::vector<std::string>{"set Cmd.Switch.ReqAdmin", "set Cmd.Switch.EditConfig",
                                      "set Config.UserPort.0.2.SymPortName.tape.lib 1",
                                      "set Config.UserPort.0.2.AdminState.Offline",
                                      "set Config.UserPort.0.2.LinkSpeed.2Gb/s", "set Config.UserPort.0.2.BBCredit.12",
                                      "set Config.UserPort.0.2.MFSEnable.True",
                                      "set Config.UserPort.0.2.RSCNEnable.False",
                                      "set Config.UserPort.0.2.PDiscEnable.False", "set Cmd.Switch.SaveConfig",
                                      "set Cmd.Switch.ActConfig", "set Cmd.Switch.RelAdmin"}));
  ZSW_PORT_CONFIG_T back;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 2, ZSW_FALSE, &back), ZSW_SUCCESS);
  EXPECT_STREQ(back.SymbolicName, "tape.lib 1");
  EXPECT_EQ(back.LinkSpeed, ZSW_LINKSPEED_2GIG);
  // The switch was sent only RSCNEnable.False; the guard mode is derived from it again on reading.
  EXPECT_EQ(back.IOStreamGuardMode, ZSW_IOSG_ENABLE);
}

TEST(PortConfigWrite, RefusedChangesSendNothing) {
  // Newer than the 0x01040000 of the reading test but still too old for scanning, which one of the
  // rows relies on.
  zvsim::SwitchProfile p = sml(0x01050000);
  p.attributes["Oper.UserPort.0.3.SpeedsSupported"] = "2Gb/s";
  Connected s(p);
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 3, ZSW_FALSE, &c), ZSW_SUCCESS);
  // Each row makes one refused change to a copy of the settings read above. The lambdas capture
  // nothing, which is what lets them be stored as plain function pointers.
  const struct {
    const char* what;
    void (*change)(ZSW_PORT_CONFIG_T&);
    ZSW_RESULT_T want;
  } rows[] = {
      {"a speed the port does not offer", [](ZSW_PORT_CONFIG_T& x) { x.LinkSpeed = ZSW_LINKSPEED_4GIG; },
       ZSW_ERR_INVALID_VALUE},
      {"scanning before its firmware", [](ZSW_PORT_CONFIG_T& x) { x.ScanEnable = ZSW_TRUE; }, ZSW_ERR_INVALID_VALUE},
      {"an MFS mode out of range", [](ZSW_PORT_CONFIG_T& x) { x.MFSMode = ZSW_MFS_OTHER; }, ZSW_ERR_INVALID_VALUE},
      {"a TF map outside transparent mode", [](ZSW_PORT_CONFIG_T& x) { x.BackupTFPortMap = 4; },
       ZSW_ERR_NOT_SUPPORTED_BY_MODE},
      {"a name too long for its command",
       [](ZSW_PORT_CONFIG_T& x) {
         // 240 letters and the terminator fit in the field, so it is the finished command that is
         // too long. The next row leaves out the terminator altogether, so the name's length has
         // to be taken within the field's size.
         std::memset(x.SymbolicName, 'a', 240);
         x.SymbolicName[240] = '\0';
       },
       ZSW_ERR_INVALID_SML_CMD_LEN},
      {"a name filling its field without an end",
       [](ZSW_PORT_CONFIG_T& x) { std::memset(x.SymbolicName, 'a', sizeof x.SymbolicName); },
       ZSW_ERR_INVALID_SML_CMD_LEN},
      {"a name that would end the command",
       [](ZSW_PORT_CONFIG_T& x) { std::snprintf(x.SymbolicName, 256, "x;Cmd.Switch.Reset"); }, ZSW_ERR_INVALID_VALUE},
  };
  for (const auto& r : rows) {
    ZSW_PORT_CONFIG_T changed = c;
    // If settings were checked one at a time while being sent, this credit change could be in the
    // log before the refusal. The empty list shows that the whole record is checked before the
    // session is opened.
    changed.BBCredit = 20;  // a valid change before the refused one
    r.change(changed);
    const std::size_t mark = s.mark();
    EXPECT_EQ(zsw_swPortSetConfig(s.h, 3, changed), r.want) << r.what;
    EXPECT_TRUE(s.writes(mark).empty()) << r.what;
  }
  // Automatic speed needs a choice of speeds; a listed speed is taken.
  s.peer.set_attribute("Config.UserPort.0.3.LinkSpeed", "2Gb/s");
  // The record still says automatic. Only because the switch now reads 2Gb/s does that count as a
  // change, and automatic needs more than one speed to choose from.
  EXPECT_EQ(zsw_swPortSetConfig(s.h, 3, c), ZSW_ERR_INVALID_VALUE) << "automatic on a one-speed port";
  // Moves the current speed away from 2Gb/s, so that the next write is a real change to the one
  // speed the port lists.
  s.peer.set_attribute("Config.UserPort.0.3.LinkSpeed", "1Gb/s");
  ZSW_PORT_CONFIG_T changed = c;
  changed.LinkSpeed = ZSW_LINKSPEED_2GIG;
  EXPECT_EQ(zsw_swPortSetConfig(s.h, 3, changed), ZSW_SUCCESS);
}

// A switch without extended credits: a changed ExtendedCredit is refused
// before anything is sent, not dropped with success.
TEST(PortConfigWrite, ExtendedCreditWithoutTheFeatureIsRefused) {
  zvsim::SwitchProfile p = sml();
  p.attributes["Oper.Switch.ExtCreditFeature"] = "False";
  Connected s(p);
  ZSW_PORT_CONFIG_CAPS_T caps;
  ASSERT_EQ(zsw_swPortGetConfigCaps(s.h, 3, &caps), ZSW_SUCCESS);
  EXPECT_EQ(caps.EditExtendedCredit, ZSW_FALSE);
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 3, ZSW_FALSE, &c), ZSW_SUCCESS);
  // Added to the value just read, so the field counts as changed whatever the simulated switch
  // starts with.
  c.ExtendedCredit += 9;
  c.BBCredit += 1;  // a valid change beside it
  const std::size_t mark = s.mark();
  EXPECT_EQ(zsw_swPortSetConfig(s.h, 3, c), ZSW_ERR_INVALID_VALUE);
  EXPECT_TRUE(s.writes(mark).empty());
}

TEST(PortConfigWrite, TransparentModeRules) {
  Connected s(transparent());
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 1, ZSW_FALSE, &c), ZSW_SUCCESS);
  // The unary plus turns each lambda into a function pointer. Without it the four would have
  // different types and the braced list could not be deduced.
  for (auto change : {+[](ZSW_PORT_CONFIG_T& x) { x.BBCredit = 3; }, +[](ZSW_PORT_CONFIG_T& x) { x.NoClose = ZSW_TRUE; },
                      +[](ZSW_PORT_CONFIG_T& x) { x.IOStreamGuardMode = ZSW_IOSG_ENABLE; },
                      +[](ZSW_PORT_CONFIG_T& x) { x.ExtendedCredit = 9; }}) {
    ZSW_PORT_CONFIG_T changed = c;
    change(changed);
    const std::size_t mark = s.mark();
    // The mode is the reason given, not the value: the same BBCredit or guard setting is accepted
    // outside transparent mode.
    EXPECT_EQ(zsw_swPortSetConfig(s.h, 1, changed), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
    EXPECT_TRUE(s.writes(mark).empty());
  }
  c.PrimaryTFPortMap = 7;
  c.BackupTFPortMap = -1;
  // Changed after the record was read. The -1 in the record now differs from the switch's 3, so
  // clearing the backup map has to be written out as "None".
  s.peer.set_attribute("Config.UserPort.0.1.BackupTFPortMap", "3");
  std::size_t mark = s.mark();
  ASSERT_EQ(zsw_swPortSetConfig(s.h, 1, c), ZSW_SUCCESS);
  auto sent = s.writes(mark);
  // Two lines to open, two maps, three to close. The maps are therefore at positions 2 and 3.
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[2], "set Config.UserPort.0.1.PrimaryTFPortMap.7");
  EXPECT_EQ(sent[3], "set Config.UserPort.0.1.BackupTFPortMap.None");
}

TEST(PortConfigWrite, GuardModeEnableRefusedInThatInteropMode) {
  zvsim::SwitchProfile p = sml();
  p.attributes["Config.Zoning.MergeMode"] = "Interop_2";
  Connected s(p);
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 1, ZSW_FALSE, &c), ZSW_SUCCESS);
  c.IOStreamGuardMode = ZSW_IOSG_ENABLE;
  // The write refuses what the capabilities leave out in this merge mode, so a caller that offers
  // only the listed modes does not run into this.
  EXPECT_EQ(zsw_swPortSetConfig(s.h, 1, c), ZSW_ERR_INVALID_VALUE);
}

TEST(PortConfigWrite, RefusedGroupCancelsTheEdit) {
  Connected s(sml());
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &c), ZSW_SUCCESS);
  // The pattern ends at the dot before the value, so it catches whatever credit is written. The
  // session and the edit are opened before this refusal comes.
  s.peer.on_sml_set("Config.UserPort.0.5.BBCredit.", [](const std::string&) { return 4; });
  c.BBCredit = 99;
  const std::size_t mark = s.mark();
  EXPECT_EQ(zsw_swPortSetConfig(s.h, 5, c), ZSW_ERR_BAD_SML_CMD);
  // After a refused setting the edit is cancelled, with no save or activate, and the session is
  // still released; otherwise it would stay open on the switch.
  EXPECT_EQ(s.writes(mark), (std::vector<std::string>{"set Cmd.Switch.ReqAdmin", "set Cmd.Switch.EditConfig",
                                                      "set Config.UserPort.0.5.BBCredit.99",
                                                      "set Cmd.Switch.CancelConfig", "set Cmd.Switch.RelAdmin"}));
}

// ---- Writing, utility messages ---------------------------------------------------------

TEST(PortConfigWriteUm, EachTableWrittenOnlyWhenItsFieldChanged) {
  Connected s(torvik());
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &c), ZSW_SUCCESS);
  std::size_t mark = s.mark();
  ASSERT_EQ(zsw_swPortSetConfig(s.h, 5, c), ZSW_SUCCESS);
  // An unchanged record may still cause reads on this platform, so the log need not be empty. Only
  // the loop-priority write (41/0) and the switch-configuration write (48/5) must be missing.
  for (const auto& line : s.writes(mark)) {
    EXPECT_NE(line, "utility 41/0");
    EXPECT_NE(line, "utility 48/5");
  }

  c.ALFairness = ZSW_TRUE;
  mark = s.mark();
  ASSERT_EQ(zsw_swPortSetConfig(s.h, 5, c), ZSW_SUCCESS);
  auto sent = s.writes(mark);
  ASSERT_FALSE(sent.empty());
  // The write comes after the reads that find out what has changed, so it is the last line.
  EXPECT_EQ(sent.back(), "utility 41/0") << "one loop-priority request";
  for (const auto& line : sent) EXPECT_NE(line, "utility 48/5") << "no switch configuration";
  ZSW_PORT_CONFIG_T back;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &back), ZSW_SUCCESS);
  EXPECT_EQ(back.ALFairness, ZSW_TRUE);

  // Exactly the 29 characters the capabilities allow here, so the name must come back without
  // losing its last character.
  std::snprintf(c.SymbolicName, sizeof c.SymbolicName, "%s", "exactly twenty-nine chars....");
  c.IOStreamGuardMode = ZSW_IOSG_ENABLE;
  ASSERT_EQ(zsw_swPortSetConfig(s.h, 5, c), ZSW_SUCCESS);
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &back), ZSW_SUCCESS);
  EXPECT_STREQ(back.SymbolicName, "exactly twenty-nine chars....");
  EXPECT_EQ(back.IOStreamGuardMode, ZSW_IOSG_ENABLE);
  // RSCNEnable was not edited in the record; it reads as off because the guard mode was enabled.
  EXPECT_EQ(back.RSCNEnable, ZSW_FALSE);
}

TEST(PortConfigWriteUm, TypeAndStateGoThroughTheSwitchConfiguration) {
  Connected s(torvik());
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &c), ZSW_SUCCESS);
  // Port 5 is not a multiple of 4, so the donor type is open to it.
  c.Type = ZSW_PORTTYPE_Donor;
  c.State = ZSW_PS_OFFLINE;
  const std::size_t mark = s.mark();
  ASSERT_EQ(zsw_swPortSetConfig(s.h, 5, c), ZSW_SUCCESS);
  std::vector<std::string> requests;
  // Drops the reads but leaves "48/1" in, because where the configuration is read forms part of
  // the sequence checked next.
  for (const auto& line : s.writes(mark))
    if (line != "utility 48/515" && line != "utility 48/100" && line != "utility 39/0" && line != "utility 42/0" &&
        line != "utility 48/528")
      requests.push_back(line);
  // After the two reads the change goes out in two rounds. Each sends 48/99 and 48/102 first; the
  // first round goes on with 48/5 and 48/7, the second with 48/4 and 48/6. The closing 48/6 is the
  // command that puts the change in force, so it must stay last.
  EXPECT_EQ(requests, (std::vector<std::string>{"utility 48/1", "utility 48/1", "utility 48/99", "utility 48/102", "utility 48/5",
                                                "utility 48/7", "utility 48/99", "utility 48/102", "utility 48/4",
                                                "utility 48/6"}));
  ZSW_PORT_CONFIG_T back;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &back), ZSW_SUCCESS);
  EXPECT_EQ(back.Type, ZSW_PORTTYPE_Donor);
  EXPECT_EQ(back.State, ZSW_PS_OFFLINE);
}

// Every write of a port's settings goes out twice at most, then gives up
// with no response.
TEST(PortConfigWriteUm, UnansweredWritesGoOutTwice) {
  // Each row pairs a change with the write it causes, so the request left unanswered is one the
  // call really sends.
  const struct {
    const char* what;
    const char* request;
    void (*change)(ZSW_PORT_CONFIG_T&);
  } rows[] = {
      {"switch configuration", "48/5", [](ZSW_PORT_CONFIG_T& x) { x.State = ZSW_PS_OFFLINE; }},
      {"port type", "48/99", [](ZSW_PORT_CONFIG_T& x) { x.Type = ZSW_PORTTYPE_Donor; }},
      {"loop priority", "41/0", [](ZSW_PORT_CONFIG_T& x) { x.ALFairness = ZSW_TRUE; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A new switch for each row: an unanswered request would otherwise leave its mark on the
    // connection used by the next one.
    Connected s(torvik());
    ZSW_PORT_CONFIG_T c;
    ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &c), ZSW_SUCCESS);
    r.change(c);
    const auto got = zvswtest::unanswered(s.peer, s.h, r.request, 5000, [&] { return zsw_swPortSetConfig(s.h, 5, c); });
    EXPECT_EQ(got.rc, ZSW_ERR_NO_RESPONSE);
    // The first send and one resend.
    EXPECT_EQ(got.sends, 2);
  }
}

// The configuration command after the second switch-configuration write
// puts the change in force: a switch that refuses it gives that failure,
// even when a name change follows and succeeds.
TEST(PortConfigWriteUm, ARefusedConfigurationCommandIsTheResult) {
  Connected s(torvik());
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 5, ZSW_FALSE, &c), ZSW_SUCCESS);
  // The state change brings in the configuration commands; the name change beside it gives the
  // call a later step that succeeds and could hide the failure.
  c.State = ZSW_PS_OFFLINE;
  std::snprintf(c.SymbolicName, sizeof c.SymbolicName, "%s", "after the refusal");
  // Set after the settings were read and limited to one answer to 48/6, so the earlier requests of
  // the write succeed and just the last configuration command fails.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.error_flag_count = 1;
    k.error_flag = 0x0900;  // the switch's own error
    k.error_flag_command = 48;
    k.error_flag_sub = 6;
  });
  EXPECT_EQ(zsw_swPortSetConfig(s.h, 5, c), ZSW_ERR_MSGHDR_SWITCH_ERROR);
}

TEST(PortConfigWriteUm, RefusedChanges) {
  Connected s(torvik());
  ZSW_PORT_CONFIG_T c;
  ASSERT_EQ(zsw_swPortGetConfig(s.h, 4, ZSW_FALSE, &c), ZSW_SUCCESS);
  // The port is 4, a multiple of 4, which the donor row depends on. The long name has 30
  // characters, one above the limit of 29, and has its own result, unlike the SML switch, where
  // the length of the command decides.
  const struct {
    const char* what;
    void (*change)(ZSW_PORT_CONFIG_T&);
    ZSW_RESULT_T want;
  } rows[] = {
      {"donor on a multiple of 4", [](ZSW_PORT_CONFIG_T& x) { x.Type = ZSW_PORTTYPE_Donor; }, ZSW_ERR_INVALID_VALUE},
      {"an F type", [](ZSW_PORT_CONFIG_T& x) { x.Type = ZSW_PORTTYPE_F; }, ZSW_ERR_INVALID_VALUE},
      {"a fixed speed", [](ZSW_PORT_CONFIG_T& x) { x.LinkSpeed = ZSW_LINKSPEED_2GIG; }, ZSW_ERR_INVALID_VALUE},
      {"a fixed option", [](ZSW_PORT_CONFIG_T& x) { x.PDiscEnable = ZSW_TRUE; }, ZSW_ERR_INVALID_VALUE},
      {"a diagnostics state", [](ZSW_PORT_CONFIG_T& x) { x.State = ZSW_PS_DIAGNOSTICS; }, ZSW_ERR_INVALID_VALUE},
      {"automatic guard", [](ZSW_PORT_CONFIG_T& x) { x.IOStreamGuardMode = ZSW_IOSG_AUTO; }, ZSW_ERR_INVALID_VALUE},
      {"a 30-character name",
       [](ZSW_PORT_CONFIG_T& x) { std::snprintf(x.SymbolicName, 256, "%s", "exactly thirty characters ...."); },
       ZSW_ERR_STRING_TOO_LARGE},
  };
  for (const auto& r : rows) {
    ZSW_PORT_CONFIG_T changed = c;
    r.change(changed);
    const std::size_t mark = s.mark();
    EXPECT_EQ(zsw_swPortSetConfig(s.h, 4, changed), r.want) << r.what;
    for (const auto& line : s.writes(mark)) {
      // Checking a change may need the current settings, so reads are allowed before the refusal;
      // anything else would be a write that went out too early.
      const bool read = line == "utility 48/515" || line == "utility 48/1" || line == "utility 48/100" ||
                        line == "utility 39/0" || line == "utility 42/0" || line == "utility 48/528";
      EXPECT_TRUE(read) << r.what << ": " << line;
    }
  }
  // Called directly, past the checks of zsw_swPortSetConfig: the lower function refuses an
  // unsuitable type by itself.
  EXPECT_EQ(zsw_umSetAdminPortType(s.h, 4, ZSW_PORTTYPE_E), ZSW_ERR_INVALID_VALUE);
}

TEST(PortConfigOptions, ListItems) {
  // The list reader stores 32-bit integers, so the speed converter is wrapped to return that type.
  const auto speed = [](const char* t) -> std::int32_t { return zsw_smlCnvToZSWLinkSpeed(t); };
  std::int32_t out[4];
  EXPECT_EQ(zsw_smlReadOptionList("1Gb/s, 2Gb/s ,4Gb/s", speed, out, 4), 3);
  EXPECT_EQ(out[1], ZSW_LINKSPEED_2GIG) << "blanks around an item";
  // Five items for four places: the result is the number stored, not the number found, and 10Gb/s
  // is dropped without writing past the array.
  EXPECT_EQ(zsw_smlReadOptionList("1Gb/s,2Gb/s,4Gb/s,8Gb/s,10Gb/s", speed, out, 4), 4);
  EXPECT_EQ(out[3], ZSW_LINKSPEED_8GIG);
  EXPECT_EQ(zsw_smlReadOptionList("", speed, out, 4), 1);
  // Empty items are counted, so two commas make three items. Only a null list gives none.
  EXPECT_EQ(zsw_smlReadOptionList(",,", speed, out, 4), 3);
  EXPECT_EQ(zsw_smlReadOptionList(nullptr, speed, out, 4), 0);
}

}  // namespace
