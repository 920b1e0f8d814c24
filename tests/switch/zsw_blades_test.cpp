// Blades against simulated switches of both protocols: administrative state,
// resets, beacon and attributes, and the older platform's replies on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_blades.h"
#include "zsw_portapi.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"
#include "connected.h"

namespace {

// Runs the blade calls over a session with a simulated switch and checks both what they return
// and, in many tests, the exact SML requests they send. A test builds a profile with bladed() or
// gateway(), changes single attributes before it connects or through the peer afterwards, and
// takes mark() right before the call whose requests since() is to list. Order within a test
// matters, because a session that has once read the slot count does not ask for it again. The last
// two tests call conversion helpers directly, without a peer.
constexpr std::uint32_t kCorvel = 25, kHalder = 56;

// Adds a window on the peer's SML log to the shared session holder, whose constructor it inherits.
struct Connected : zswtest::Connected {
  using zswtest::Connected::Connected;
  // The mark is the log's length, so it is the index of the next request to be logged.
  std::size_t mark() const { return peer.sml_log().size(); }
  // Keep-alives and a session reopened by the library are filtered out, so an expected list can be
  // compared whole. The result is empty when the calls sent no SML request.
  std::vector<std::string> since(std::size_t mark) const {
    return zvswtest::requests_since(peer.sml_log(), mark);
  }
};

// A bladed chassis: a CPU blade in slot 0, IO blades in 1 (16 ports) and 2
// (the iSCSI ports of the gateway platform), slot 3 empty.
zvsim::SwitchProfile bladed(std::uint32_t chassis = kCorvel, std::uint32_t revision = 0x06020001) {
  // The default revision lies just above 0x06020000, from where the FRU type and voltage sensors
  // are read; a test of older firmware passes a lower one.
  zvsim::SwitchProfile p;
  p.chassis_type = chassis;
  p.flash_revision = revision;
  p.asic_type = "Lumox";
  auto& a = p.attributes;
  a["Oper.Switch.BladedFeature"] = "True";
  a["Oper.Chassis.0.MaxSlots"] = "4";
  a["Oper.Switch.PrimaryCPU"] = "0";
  // Slot 3 has the type of an IO blade although nothing is installed there, so calls that look at
  // the type alone get past that check and meet the next one.
  const char* types[] = {"CPU", "IO", "IO", "IO"};
  for (int s = 0; s < 4; ++s) {
    const std::string b = "Oper.Blade." + std::to_string(s) + ".";
    a[b + "Type"] = types[s];
    // The remaining attributes are filled in for slot 3 too. A test can then tell that empty
    // results come from "NotInstalled" and not from missing values.
    a[b + "DiagStatus"] = s == 3 ? "NotInstalled" : "Passed";
    a[b + "HwVersion"] = "HW-" + std::to_string(s);
    a[b + "FRUType"] = s == 2 ? "GW4G8i1G2" : "FC4G16";
    a[b + "TempSensors"] = "1";
    a[b + "TempStatus"] = "Warm";
    a[b + "VoltageSensors"] = "1";
    a[b + "OperState"] = "Online";
    a[b + "CreditPool"] = "120";
    a[b + "UserPorts"] = s == 1 ? "16" : "8";
    // Slot 1 holds user ports 0 to 15, so the next blade's ports start at 16.
    a[b + "FirstUserPort"] = s == 1 ? "0" : "16";
    a[b + "InstalledIPorts"] = s == 2 ? "2" : "0";
    a[b + "FirstIPort"] = s == 2 ? "16" : "-1";
    a[b + "IsBeaconOn"] = "False";
    a[b + "TempSensor.0.Value"] = "40";
    a[b + "TempSensor.0.Status"] = "Normal";
    a[b + "VoltageSensor.0.Value"] = "1.25";
    a[b + "VoltageSensor.0.Status"] = "Good";
    // The current and the default state live under separate paths; both start as Online, and a
    // test that must tell them apart changes one.
    a["Config.Blade." + std::to_string(s) + ".AdminState"] = "Online";
    a["Default.Blade." + std::to_string(s) + ".AdminState"] = "Online";
  }
  return p;
}

// Both halves are needed for the iSCSI port reset: the kHalder chassis type and the gateway
// feature. The feature on the kCorvel chassis is still refused.
zvsim::SwitchProfile gateway() {
  zvsim::SwitchProfile p = bladed(kHalder);
  p.attributes["Oper.Switch.GatewayTolmFeature"] = "True";
  return p;
}

// ---- Configuration ---------------------------------------------------------------------

TEST(BladeConfig, FrontEndChecksBeforeAndAfterClearing) {
  Connected s(zvsim::SwitchProfile{});
  ZSW_BLADE_CONFIG_T c;
  // A fill pattern shows whether the call wrote to the structure: slot -1 is refused before the
  // clearing and leaves 0x5A, while slot 0 gets as far as the feature test and leaves zeros.
  std::memset(&c, 0x5A, sizeof c);
  EXPECT_EQ(zsw_swBladeGetConfig(s.h, ZSW_FALSE, -1, &c), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&c)[0], 0x5A) << "not cleared";
  const std::size_t mark = s.mark();
  EXPECT_EQ(zsw_swBladeGetConfig(s.h, ZSW_FALSE, 0, &c), ZSW_ERR_COMMAND_NOT_SUPPORTED) << "no blades";
  EXPECT_EQ(c.BladeState, 0) << "cleared before the feature test";
  EXPECT_EQ(zsw_swBladeSetConfig(s.h, 0, ZSW_BLADE_CONFIG_T{ZSW_BLS_OFFLINE, ZSW_BFT_UNKNOWN}),
            ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_swBladeForceReset(s.h, 0), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  // All three refusals for the missing blade feature are settled without an SML request.
  EXPECT_TRUE(s.since(mark).empty());
  // A null handle or a null result pointer gives a different error from the missing feature, which
  // this switch would report otherwise.
  EXPECT_EQ(zsw_swBladeGetConfig(nullptr, ZSW_FALSE, 0, &c), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swBladeGetConfig(s.h, ZSW_FALSE, 0, nullptr), ZSW_ERR_INVALID_PARAMETER);
}

TEST(BladeConfig, ReadsCurrentOrDefaultStateAndChangesItInOneEdit) {
  zvsim::SwitchProfile p = bladed();
  // Makes the default differ from the current state, so the two reads below show that the flag
  // picks the path: ZSW_FALSE finds Online, ZSW_TRUE finds Offline.
  p.attributes["Default.Blade.2.AdminState"] = "Offline";
  Connected s(p);
  ZSW_BLADE_CONFIG_T c;
  ASSERT_EQ(zsw_swBladeGetConfig(s.h, ZSW_FALSE, 2, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.BladeState, ZSW_BLS_ONLINE);
  ASSERT_EQ(zsw_swBladeGetConfig(s.h, ZSW_TRUE, 2, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.BladeState, ZSW_BLS_OFFLINE);

  const std::size_t mark = s.mark();
  // The blade type in the structure has no effect on what is sent: the list below changes
  // AdminState and nothing else.
  ASSERT_EQ(zsw_swBladeSetConfig(s.h, 2, ZSW_BLADE_CONFIG_T{ZSW_BLS_DOWNED, ZSW_BFT_FC10G4}), ZSW_SUCCESS);
  // The order is part of the check: admin rights come before the edit, the change is saved before
  // it is activated, and the rights are given back last.
  EXPECT_EQ(s.since(mark),
            (std::vector<std::string>{"set Cmd.Switch.ReqAdmin", "set Cmd.Switch.EditConfig",
                                      "set Config.Blade.2.AdminState.Downed", "set Cmd.Switch.SaveConfig",
                                      "set Cmd.Switch.ActConfig", "set Cmd.Switch.RelAdmin"}));
  ASSERT_EQ(zsw_swBladeGetConfig(s.h, ZSW_FALSE, 2, &c), ZSW_SUCCESS);
  EXPECT_EQ(c.BladeState, ZSW_BLS_DOWNED);
}

TEST(BladeConfig, SlotsOutsideTheChassisAndRefusedStates) {
  Connected s(bladed());
  std::size_t mark = s.mark();
  ZSW_BLADE_CONFIG_T c;
  // MaxSlots is 4, so slots 0 to 3 are valid and 4 is the first one outside.
  for (int slot : {4, 40}) {
    EXPECT_EQ(zsw_swBladeGetConfig(s.h, ZSW_FALSE, slot, &c), ZSW_ERR_INVALID_INSTANCE) << slot;
    EXPECT_EQ(zsw_swBladeSetConfig(s.h, slot, c), ZSW_ERR_INVALID_INSTANCE) << slot;
    EXPECT_EQ(zsw_swBladeForceReset(s.h, slot), ZSW_ERR_INVALID_INSTANCE) << slot;
  }
  EXPECT_EQ(zsw_swBladeForceReset(s.h, -1), ZSW_ERR_INVALID_INSTANCE) << "never sent as slot 4294967295";
  // The refused calls may ask for the slot count but may send nothing else, above all no request
  // for admin rights. rfind at position 0 tests for a prefix.
  for (const auto& line : s.since(mark)) EXPECT_EQ(line.rfind("get Oper.Chassis.0.MaxSlots", 0), 0u) << line;

  // The switch refuses the state: the edit is cancelled, admin released.
  s.peer.on_sml_set("Config.Blade.1.AdminState.", [](const std::string&) { return 4; });
  // A fresh mark leaves the slot checks out of the list compared below.
  mark = s.mark();
  EXPECT_EQ(zsw_swBladeSetConfig(s.h, 1, ZSW_BLADE_CONFIG_T{ZSW_BLS_OFFLINE, ZSW_BFT_UNKNOWN}), ZSW_ERR_BAD_SML_CMD);
  // After the refusal, CancelConfig takes the place of SaveConfig and ActConfig, and RelAdmin
  // still follows; otherwise the edit and the admin rights would stay open on the switch. The
  // switch's error 4 reaches the caller as ZSW_ERR_BAD_SML_CMD.
  EXPECT_EQ(s.since(mark),
            (std::vector<std::string>{"set Cmd.Switch.ReqAdmin", "set Cmd.Switch.EditConfig",
                                      "set Config.Blade.1.AdminState.Offline", "set Cmd.Switch.CancelConfig",
                                      "set Cmd.Switch.RelAdmin"}));
}

// ---- Actions ---------------------------------------------------------------------------

TEST(BladeActions, ResetByBladeKind) {
  zvsim::SwitchProfile p = bladed();
  // A type that is neither CPU nor IO, for the refusal further down.
  p.attributes["Oper.Blade.3.Type"] = "FAN";
  Connected s(p);
  std::size_t mark = s.mark();
  ASSERT_EQ(zsw_swBladeForceReset(s.h, 0), ZSW_SUCCESS) << "a CPU blade";
  ASSERT_EQ(zsw_swBladeForceReset(s.h, 1), ZSW_SUCCESS) << "an IO blade";
  // The slot count is read for the first reset and not for the second, while the blade type is
  // read both times. The type comes before the request for admin rights, so an unsuitable blade
  // never takes them.
  EXPECT_EQ(s.since(mark),
            (std::vector<std::string>{"get Oper.Chassis.0.MaxSlots", "get Oper.Blade.0.Type",
                                      "set Cmd.Switch.ReqAdmin", "set Cmd.Blade.0.Reset", "set Cmd.Switch.RelAdmin",
                                      "get Oper.Blade.1.Type", "set Cmd.Switch.ReqAdmin", "set Cmd.Blade.1.Reset",
                                      "set Cmd.Switch.RelAdmin"}));
  mark = s.mark();
  EXPECT_EQ(zsw_swBladeForceReset(s.h, 3), ZSW_ERR_NOT_SUPPORTED_BY_BLADE);
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"get Oper.Blade.3.Type"})) << "no admin requested";
  // Slot 1 was reset without trouble above, so the error here comes from the admin rights being
  // held and not from the blade.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.admin_held = 100; });
  EXPECT_EQ(zsw_swBladeForceReset(s.h, 1), ZSW_ERR_ADMIN_LOCKED);
}

TEST(BladeActions, IscsiPortResetOnlyOnGatewayBladesWithPorts) {
  {
    Connected s(bladed());  // bladed, but neither the gateway feature nor its platform
    EXPECT_EQ(zsw_swBladeResetIPorts(s.h, 2), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
  {
    zvsim::SwitchProfile p = bladed();
    p.attributes["Oper.Switch.GatewayTolmFeature"] = "True";
    Connected s(p);
    EXPECT_EQ(zsw_swBladeResetIPorts(s.h, 2), ZSW_ERR_COMMAND_NOT_SUPPORTED) << "not the gateway platform";
  }
  zvsim::SwitchProfile p = gateway();
  // Slot 1 passes the type check as an IO blade and must then fail on its port count, which does
  // not parse as a number.
  p.attributes["Oper.Blade.1.InstalledIPorts"] = "none";
  Connected s(p);
  const struct {
    int slot;
    ZSW_RESULT_T want;
    const char* why;
  } rows[] = {{2, ZSW_SUCCESS, "two iSCSI ports"},
              {0, ZSW_ERR_NOT_SUPPORTED_BY_BLADE, "a CPU blade"},
              {3, ZSW_ERR_NOT_SUPPORTED_BY_BLADE, "an IO blade with 0 iSCSI ports"},
              {1, ZSW_ERR_NOT_SUPPORTED_BY_BLADE, "a count that is no number"},
              {4, ZSW_ERR_INVALID_INSTANCE, "past the slots"}};
  // The rows run on one session, and the mark is taken anew for each, so a refused slot is not
  // credited with an earlier row's reset.
  for (const auto& r : rows) {
    const std::size_t mark = s.mark();
    EXPECT_EQ(zsw_swBladeResetIPorts(s.h, r.slot), r.want) << r.why;
    const auto sent = s.since(mark);
    // A reset that went out ends by releasing the admin rights, whereas a refused one stops before
    // asking for them. The emptiness test comes first because back() needs at least one element.
    const bool reset = !sent.empty() && sent.back() == "set Cmd.Switch.RelAdmin";
    EXPECT_EQ(reset, r.want == ZSW_SUCCESS) << r.why;
  }
  const std::size_t mark = s.mark();
  // Slot 2 was already reset in the loop, yet its type and port count are read again: they are not
  // remembered between calls as the slot count is.
  ASSERT_EQ(zsw_swBladeResetIPorts(s.h, 2), ZSW_SUCCESS);
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"get Oper.Blade.2.Type", "get Oper.Blade.2.InstalledIPorts",
                                                     "set Cmd.Switch.ReqAdmin", "set Cmd.Blade.2.ResetIPorts",
                                                     "set Cmd.Switch.RelAdmin"}));
}

TEST(BladeActions, BeaconOnTheGatewayPlatformOnly) {
  {
    Connected s(bladed());
    ZSW_BEACON_STATUS_T b = ZSW_BS_UNKNOWN;
    EXPECT_EQ(zsw_swBladeGetBeacon(s.h, 1, &b), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(zsw_swBladeSetBeacon(s.h, 1, ZSW_BS_ON), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    // The null pointer is reported even on a platform without beacons, so the parameter check
    // precedes the platform test.
    EXPECT_EQ(zsw_swBladeGetBeacon(s.h, 1, nullptr), ZSW_ERR_INVALID_PARAMETER);
  }
  Connected s(gateway());
  ZSW_BEACON_STATUS_T b = ZSW_BS_UNKNOWN;
  ASSERT_EQ(zsw_swBladeGetBeacon(s.h, 2, &b), ZSW_SUCCESS);
  EXPECT_EQ(b, ZSW_BS_OFF);
  const std::size_t mark = s.mark();
  ASSERT_EQ(zsw_swBladeSetBeacon(s.h, 2, ZSW_BS_ON), ZSW_SUCCESS);
  // Neither the slot count nor the blade type is asked for here; the command goes out between the
  // request and the release of admin rights.
  EXPECT_EQ(s.since(mark), (std::vector<std::string>{"set Cmd.Switch.ReqAdmin", "set Cmd.Blade.2.Beacon.True",
                                                     "set Cmd.Switch.RelAdmin"}));
  ASSERT_EQ(zsw_swBladeGetBeacon(s.h, 2, &b), ZSW_SUCCESS);
  EXPECT_EQ(b, ZSW_BS_ON);
  ASSERT_EQ(zsw_swBladeSetBeacon(s.h, 2, ZSW_BS_UNKNOWN), ZSW_SUCCESS) << "anything but on turns it off";
  ASSERT_EQ(zsw_swBladeGetBeacon(s.h, 2, &b), ZSW_SUCCESS);
  EXPECT_EQ(b, ZSW_BS_OFF);
  s.peer.set_attribute_error("Oper.Blade.2.IsBeaconOn", 4);
  // The last good read left OFF in b. UNKNOWN is neither of the readings seen above, so a failed
  // call that wrote ON or OFF would show.
  b = ZSW_BS_UNKNOWN;
  EXPECT_EQ(zsw_swBladeGetBeacon(s.h, 2, &b), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(b, ZSW_BS_UNKNOWN) << "untouched";
}

// ---- Attributes ------------------------------------------------------------------------

TEST(BladeAttributes, IoBladeOfTheGatewayPlatform) {
  Connected s(gateway());
  ZSW_BLADE_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 2, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.Type, ZSW_BLADETYPE_IO);
  EXPECT_STREQ(a.HWVersion, "HW-2");
  // The model is the text of the FRUType attribute, and the blade status further down comes from
  // DiagStatus, where "Passed" reads as good.
  EXPECT_STREQ(a.Model, "GW4G8i1G2");
  EXPECT_EQ(a.FieldReplaceable, ZSW_TRUE);
  EXPECT_EQ(a.HotSwappable, ZSW_TRUE);
  EXPECT_EQ(a.BladeStatus, ZSW_HS_GOOD);
  EXPECT_EQ(a.TempSensorCount, 1);
  EXPECT_EQ(a.Temperature[0], 40);
  // The sensor says Normal and the blade as a whole Warm, so a mix-up of the two status fields
  // would show.
  EXPECT_EQ(a.TempSensorStatus[0], ZSW_TS_NORMAL);
  EXPECT_EQ(a.TempStatus, ZSW_TS_WARM);
  EXPECT_EQ(a.VoltageSensorCount, 1);
  EXPECT_DOUBLE_EQ(a.Voltage[0], 1.25);
  EXPECT_EQ(a.VoltageStatus[0], ZSW_VS_GOOD);
  EXPECT_EQ(a.BladeState, ZSW_BLS_ONLINE);
  EXPECT_EQ(a.CreditPool, 120);
  EXPECT_EQ(a.PortCount, 8);
  EXPECT_EQ(a.FirstPortNo, 16);
  EXPECT_EQ(a.IPortCount, 2);
  EXPECT_EQ(a.FirstIPortNo, 16);
  EXPECT_EQ(a.IsPrimary, ZSW_FALSE);
  EXPECT_EQ(a.SlotNo, 2);
  EXPECT_EQ(a.ChassisNo, 0);
}

// Runs the same read twice on one session, with PrimaryCPU naming slot 7 and then slot 8. The
// answer must change, so the primary slot cannot be kept from the first read.
TEST(BladeAttributes, CpuBladeIsPrimaryOnlyWhenTheSwitchNamesItsSlot) {
  zvsim::SwitchProfile p = bladed(kCorvel, 0x06020001);
  // Slot 8 must lie inside the chassis, and bladed() fills in slots 0 to 3 alone, so the
  // attributes of slot 8 are written out here.
  p.attributes["Oper.Chassis.0.MaxSlots"] = "10";
  p.attributes["Oper.Blade.8.Type"] = "CPU";
  p.attributes["Oper.Blade.8.DiagStatus"] = "Passed";
  p.attributes["Oper.Blade.8.HwVersion"] = "HW-8";
  p.attributes["Oper.Blade.8.FRUType"] = "FC4G16";
  p.attributes["Oper.Blade.8.TempSensors"] = "0";
  p.attributes["Oper.Blade.8.TempStatus"] = "Normal";
  p.attributes["Oper.Blade.8.VoltageSensors"] = "0";
  p.attributes["Oper.Blade.8.OperState"] = "Online";
  p.attributes["Oper.Switch.PrimaryCPU"] = "7";
  Connected s(p);
  ZSW_BLADE_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 8, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.Type, ZSW_BLADETYPE_CPU);
  EXPECT_EQ(a.IsPrimary, ZSW_FALSE);
  EXPECT_EQ(a.FieldReplaceable, ZSW_FALSE) << "CPU blades stay in";
  // No user ports or iSCSI ports are set up for slot 8; a CPU blade reports a count of 0 and -1 as
  // the first port number.
  EXPECT_EQ(a.FirstPortNo, -1);
  EXPECT_EQ(a.FirstIPortNo, -1);
  EXPECT_EQ(a.PortCount, 0);
  s.peer.set_attribute("Oper.Switch.PrimaryCPU", "8");
  ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 8, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.IsPrimary, ZSW_TRUE);
}

// The profile gives slot 3 a version, a model, eight user ports and one sensor of each kind. The
// empty fields therefore follow from its "NotInstalled" status.
TEST(BladeAttributes, NotInstalledBladeHasNoPortsAndNoSensors) {
  Connected s(gateway());
  ZSW_BLADE_ATTRIBUTES_T a;
  const std::size_t mark = s.mark();
  ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 3, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.BladeStatus, ZSW_HS_NOTINSTALLED);
  EXPECT_EQ(a.FirstPortNo, -1);
  EXPECT_EQ(a.FirstIPortNo, -1);
  EXPECT_EQ(a.PortCount, 0);
  EXPECT_EQ(a.IPortCount, 0);
  EXPECT_EQ(a.TempSensorCount, 0);
  EXPECT_EQ(a.VoltageSensorCount, 0);
  EXPECT_STREQ(a.HWVersion, "");
  EXPECT_STREQ(a.Model, "");
  EXPECT_EQ(a.SlotNo, 3);
  // "Sensor." with the dot matches reads of a single sensor, such as TempSensor.0.Value, but not
  // the count TempSensors, which may be read.
  for (const auto& line : s.since(mark)) EXPECT_EQ(line.find("Sensor."), std::string::npos) << line;
}

// Follows a sensor count from its text to the filled arrays: "12" is cut to 9, "0x3" is read as
// hexadecimal, and "-2" becomes 0.
TEST(BladeAttributes, SensorCountsAndValues) {
  const struct {
    const char* count;
    int want;
  } counts[] = {{"12", 9}, {"0x3", 3}, {"-2", 0}, {"", 0}};
  for (const auto& row : counts) {
    zvsim::SwitchProfile p = bladed();
    p.attributes["Oper.Blade.1.TempSensors"] = row.count;
    p.attributes["Oper.Blade.1.VoltageSensors"] = "2";
    // Twelve sensors exist, more than the nine that are kept, so a count of 12 has something to
    // read for each. Sensor t holds 30 + t: sensor 2 gives 32.
    for (int t = 0; t < 12; ++t) {
      p.attributes["Oper.Blade.1.TempSensor." + std::to_string(t) + ".Value"] = std::to_string(30 + t);
      p.attributes["Oper.Blade.1.TempSensor." + std::to_string(t) + ".Status"] = "Overheating";
    }
    // "NotApplicable" stands for no reading and comes back as -99 for a temperature and 9999.99
    // for a voltage. The status of such a sensor is still taken over.
    p.attributes["Oper.Blade.1.TempSensor.1.Value"] = "NotApplicable";
    p.attributes["Oper.Blade.1.VoltageSensor.1.Value"] = "NotApplicable";
    p.attributes["Oper.Blade.1.VoltageSensor.1.Status"] = "Bad";
    Connected s(p);
    s.peer.set_attribute_error("Oper.Blade.1.TempSensor.0.Status", 4);
    ZSW_BLADE_ATTRIBUTES_T a;
    ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 1, &a), ZSW_SUCCESS) << row.count;
    EXPECT_EQ(a.TempSensorCount, row.want) << row.count;
    // The rows that end in a count of 0 have no temperatures to compare.
    if (row.want >= 3) {
      EXPECT_EQ(a.Temperature[0], 30);
      EXPECT_EQ(a.TempSensorStatus[0], ZSW_TS_UNKNOWN) << "a failed status read does not fail the blade";
      EXPECT_EQ(a.Temperature[1], -99);
      EXPECT_EQ(a.TempSensorStatus[1], ZSW_TS_OVERHEATING);
      EXPECT_EQ(a.Temperature[2], 32);
    }
    EXPECT_DOUBLE_EQ(a.Voltage[0], 1.25);
    EXPECT_DOUBLE_EQ(a.Voltage[1], 9999.99);
    EXPECT_EQ(a.VoltageStatus[1], ZSW_VS_BAD);
    EXPECT_EQ(a.BladeState, ZSW_BLS_ONLINE) << "the field after the sensors is intact";
  }
}

// A blade's reads fall into two groups: a failure of the hardware version or the temperature
// status leaves a neutral value and the rest is still filled in, while a failure of one of the
// listed required paths fails the whole call.
TEST(BladeAttributes, ToleratedAndFailingReads) {
  Connected s(bladed());
  s.peer.set_attribute_error("Oper.Blade.1.HwVersion", 4);
  s.peer.set_attribute_error("Oper.Blade.1.TempStatus", 4);
  ZSW_BLADE_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 1, &a), ZSW_SUCCESS);
  EXPECT_STREQ(a.HWVersion, "");
  EXPECT_EQ(a.TempStatus, ZSW_TS_UNKNOWN);
  EXPECT_EQ(a.PortCount, 16);
  EXPECT_EQ(a.IPortCount, 0) << "no gateway feature";
  EXPECT_EQ(a.FirstIPortNo, -1);

  const char* required[] = {"Oper.Blade.1.Type", "Oper.Blade.1.DiagStatus", "Oper.Blade.1.FirstUserPort",
                            "Oper.Blade.1.TempSensor.0.Value", "Oper.Blade.1.VoltageSensor.0.Status"};
  // A new session for each path, so that exactly one read is made to fail at a time. The status of
  // a voltage sensor is required, unlike that of a temperature sensor.
  for (const char* path : required) {
    Connected f(bladed());
    f.peer.set_attribute_error(path, 4);
    EXPECT_EQ(zsw_swBladeGetAttributes(f.h, 1, &a), ZSW_ERR_BAD_SML_CMD) << path;
  }
}

TEST(BladeAttributes, OlderFirmwareAndSwitchesWithoutBlades) {
  // Revision 0x03000000 lies below 0x06020000, so temperatures come from BoardTemp.N in place of
  // TempSensor.N.Value. Slot 0 needs one such value, its count being 1, and slot 1 needs two.
  zvsim::SwitchProfile p = bladed(kCorvel, 0x03000000);
  p.attributes["Oper.Blade.1.BoardTemp.0"] = "NotApplicable";
  p.attributes["Oper.Blade.1.BoardTemp.1"] = "45";
  p.attributes["Oper.Blade.1.TempSensors"] = "2";
  p.attributes["Oper.Blade.0.BoardTemp.0"] = "38";
  {
    Connected s(p);
    const std::size_t mark = s.mark();
    ZSW_BLADE_ATTRIBUTES_T a;
    ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 1, &a), ZSW_SUCCESS);
    // Besides the paths, the list fixes their order: the board temperatures are read last, as many
    // as TempSensors said. No slot count is asked for, although this is the session's first blade
    // call.
    EXPECT_EQ(s.since(mark),
              (std::vector<std::string>{"get Oper.Blade.1.Type", "get Oper.Blade.1.DiagStatus",
                                        "get Oper.Blade.1.HwVersion", "get Oper.Blade.1.TempSensors",
                                        "get Oper.Blade.1.TempStatus", "get Oper.Blade.1.OperState",
                                        "get Oper.Blade.1.CreditPool", "get Oper.Blade.1.UserPorts",
                                        "get Oper.Blade.1.FirstUserPort", "get Oper.Blade.1.BoardTemp.0",
                                        "get Oper.Blade.1.BoardTemp.1"}))
        << "no FRU type or voltages before 0x06020000";
    EXPECT_EQ(a.TempSensorCount, 2);
    EXPECT_EQ(a.Temperature[0], -99);
    EXPECT_EQ(a.Temperature[1], 45);
    EXPECT_EQ(a.VoltageSensorCount, 0);
    ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
    EXPECT_EQ(a.IsPrimary, ZSW_TRUE) << "older firmware: a CPU blade is primary";
  }
  // Without blades: slot 0 is an IO blade that cannot be replaced.
  Connected s(zvsim::SwitchProfile{});
  // The values expected below come from the simulator's default profile, as nothing is set here.
  ZSW_BLADE_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.Type, ZSW_BLADETYPE_IO);
  EXPECT_EQ(a.FieldReplaceable, ZSW_FALSE);
  EXPECT_EQ(a.HotSwappable, ZSW_FALSE);
  EXPECT_STREQ(a.HWVersion, "HW-3");
  EXPECT_EQ(a.TempSensorCount, 2);
  EXPECT_EQ(a.Temperature[1], 33);
  EXPECT_EQ(a.TempSensorStatus[1], ZSW_TS_UNKNOWN) << "no status without blades";
  EXPECT_EQ(a.PortCount, 16);
  EXPECT_EQ(a.FirstPortNo, 0);
}

// The older platform has a single blade, slot 0. Slot 1 is refused as an instance, and the
// administrative state is not supported at all.
TEST(BladeAttributes, UtilityMessageSwitch) {
  zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
  p.um_heat_status = 1;
  Connected s(p);
  ZSW_BLADE_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swBladeGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.Type, ZSW_BLADETYPE_IO);
  EXPECT_STREQ(a.HWVersion, "1a2");
  // Just one sensor gives a reading, and it keeps its own place: the count is 1 while the
  // temperature stands at index 1. The silent sensors at 0 and 2 stay 0.
  EXPECT_EQ(a.TempSensorCount, 1);
  EXPECT_EQ(a.Temperature[0], 0);
  EXPECT_EQ(a.Temperature[1], 100) << "212 degrees Fahrenheit";
  EXPECT_EQ(a.Temperature[2], 0);
  EXPECT_EQ(a.TempStatus, ZSW_TS_WARM);
  EXPECT_EQ(a.PortCount, 16);
  EXPECT_EQ(a.FirstPortNo, 0);
  // The first iSCSI port is 0 here, where a blade without such ports on the other platform reports
  // -1.
  EXPECT_EQ(a.FirstIPortNo, 0);
  EXPECT_EQ(a.IsPrimary, ZSW_FALSE);
  EXPECT_EQ(zsw_swBladeGetAttributes(s.h, 1, &a), ZSW_ERR_INVALID_INSTANCE);
  ZSW_BLADE_CONFIG_T c;
  EXPECT_EQ(zsw_swBladeGetConfig(s.h, ZSW_FALSE, 0, &c), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

TEST(BladeAttributes, OlderPlatformTemperaturesAndHeat) {
  // (212 - 32) * 5 / 9 = 100, and for 14 the result is -18 * 5 / 9 = -10, so the subtraction must
  // be signed.
  EXPECT_EQ(zsw_umFahrenheitToCelsius(212), 100);
  EXPECT_EQ(zsw_umFahrenheitToCelsius(14), -10) << "below freezing stays negative";
  // The word is taken as a signed 32-bit number: 0xFFFFFFEC is -20, and -52 * 5 / 9 = -28.9 is cut
  // toward zero to -28.
  EXPECT_EQ(zsw_umFahrenheitToCelsius(0xFFFFFFECu), -28) << "-4 degrees Fahrenheit";
  // 2147483615 * 5 = 10737418075 does not fit in 32 bits, so the product needs a wider type before
  // the division by 9.
  EXPECT_EQ(zsw_umFahrenheitToCelsius(0x7FFFFFFFu), 1193046452) << "no overflow";

  ZSW_GET_CHASSIS_INFO_RET_T info{};
  ZSW_GET_VER_RET_T version{};
  ZSW_GET_CHASSIS_SENSORS_RET_T sensors{};
  // Byte 3 is the lowest of the word, which is sent highest byte first, so this sensor reads 14
  // degrees Fahrenheit and the third one 50.
  sensors.temp1.b[3] = 14;
  sensors.temp3.b[3] = 50;
  info.num_of_ports = 8;
  const struct {
    std::uint8_t heat;
    ZSW_TEMP_STATUS_T want;
  } heats[] = {{0, ZSW_TS_NORMAL}, {1, ZSW_TS_WARM}, {2, ZSW_TS_OVERHEATING}, {3, ZSW_TS_UNKNOWN}};
  for (const auto& h : heats) {
    info.board_heat_status = h.heat;
    ZSW_BLADE_ATTRIBUTES_T a{};
    zsw_umReadBladeAttributes(info, version, sensors, &a);
    EXPECT_EQ(a.TempStatus, h.want) << int{h.heat};
    // The second sensor was left at zero, which counts as no reading: it is not counted and stays
    // 0 instead of being converted to -17. The other two give -10 and 10.
    EXPECT_EQ(a.TempSensorCount, 2);
    EXPECT_EQ(a.Temperature[0], -10);
    EXPECT_EQ(a.Temperature[1], 0);
    EXPECT_EQ(a.Temperature[2], 10);
    EXPECT_EQ(a.PortCount, 8);
    EXPECT_STREQ(a.HWVersion, "0");
  }
}

TEST(BladeAttributes, SensorCountTexts) {
  // The prefix picks the base: "0x0A" is 10 and is cut to 9, while "010" is octal and gives 8.
  // Text without digits and negative numbers give 0, and a number too large for the integer type
  // ends at the limit of 9.
  const struct {
    const char* text;
    std::int32_t want;
  } rows[] = {{"2", 2}, {"12", 9}, {"0x0A", 9}, {"0x4", 4}, {"010", 8}, {"-1", 0}, {"x", 0}, {"", 0},
              {"99999999999999999999", 9}};
  for (const auto& r : rows) EXPECT_EQ(zsw_smlSensorCount(r.text), r.want) << r.text;
  // A null text counts as no sensors, so a caller may pass on an absent value.
  EXPECT_EQ(zsw_smlSensorCount(nullptr), 0);
}

}  // namespace
