// The adapter beacon on a simulated host of two 8 Gb adapters: showing,
// toggling, reading and setting one port's beacon, the adapter LED screen
// with a refused change, and the Beacon Menu's ways out.
#include <gtest/gtest.h>

#include <string>

#include "../fcmodel/engine_hosts.h"
#include "core/print.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/list/adapterstatus.h"
#include "menus/buildmenu.h"
#include "scripted_console.h"
#include "sdmapi.h"
#include "settings/adapterbeacon.h"
#include "zvsim/faults.h"

namespace {

using namespace enginetest;
using zvsim::Channel;
using zvsim::Faults;

constexpr std::uint64_t kBeaconCall = 42;

const char* const kWwpn[4] = {"21:00:02:5a:1e:71:00:00", "21:00:02:5a:1e:71:00:01", "21:00:02:5a:1e:72:00:00",
                              "21:00:02:5a:1e:72:00:01"};
const char* const kWwnn[4] = {"20:00:02:5a:1e:71:00:00", "20:00:02:5a:1e:71:00:01", "20:00:02:5a:1e:72:00:00",
                              "20:00:02:5a:1e:72:00:01"};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class AdapterBeacon : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    Adapter a("SN-LED-A", "ZV2562");
    a.device(0x2532).pci("0000:71:00").add(Function::fc("a0", kWwnn[0], kWwpn[0])).add(
        Function::fc("a1", kWwnn[1], kWwpn[1]));
    Adapter b("SN-LED-B", "ZV2562");
    b.device(0x2532).pci("0000:72:00").add(Function::fc("b0", kWwnn[2], kWwpn[2])).add(
        Function::fc("b1", kWwnn[3], kWwpn[3]));
    HostDescription host;
    host.add(a).add(b).fc_port("a0", 40).fc_port("a1", 41).fc_port("b0", 42).fc_port("b1", 43);
    use(host);
    rebuild();
    for (int i = 0; i < 4; ++i) port_[i] = listed(kWwpn[i]);
    for (SDMDevice* d : port_) ASSERT_NE(d, nullptr);
    Faults::reset();
  }
  void TearDown() override {
    Faults::reset();
    bXmlOutPut = 0;
    EngineHosts::TearDown();
  }
  static std::uint32_t driver_mode(SDMDevice* d) {
    std::uint32_t mode = 0;
    EXPECT_EQ(SDGetBeaconControl(static_cast<std::int32_t>(d->DeviceHandle), &mode), 0u);
    return mode;
  }
  static void set_driver(SDMDevice* d, std::uint32_t mode) {
    ASSERT_EQ(SDUpdateBeaconControl(static_cast<std::int32_t>(d->DeviceHandle), mode), 0u);
  }
  static std::uint64_t beacon_calls() { return Faults::calls(Channel::fc, kBeaconCall); }
  template <typename F>
  static int run(const std::string& typed, std::string* screen, F f) {
    zvtest::ScriptedConsole console(typed);
    const int rc = f();
    *screen = console.output();
    return rc;
  }
  SDMDevice* port_[4] = {};
};

// Showing and toggling work from the record's kept mode; the toggle asks the
// driver for the other mode and leaves the record alone.
TEST_F(AdapterBeacon, ShowAndToggleFollowTheKeptMode) {
  SDMDevice* d = port_[1];
  const std::string inst = std::to_string(d->DeviceNumber);
  const std::string wwpn = "21-00-02-5A-1E-71-00-01";
  const struct {
    std::uint32_t kept;
    int shown;
    const char* shown_text;
    int toggled;
    const char* toggled_text;
    std::uint32_t driver_after;
  } cases[] = {
      {SDMGT_BEACON_OFF, 0, "): Beacon is OFF.", 0, "Beacon ON (HBA instance ", SDMGT_BEACON_ON},
      {SDMGT_BEACON_ON, 0, "): Beacon is ON.", 0, "Beacon OFF (HBA instance ", SDMGT_BEACON_OFF},
      {0x1234, 243, "Beaconing is unsupported with current HBA (Instance ", 243,
       "Beaconing is unsupported with current HBA (Instance ", 0},
  };
  for (const auto& c : cases) {
    set_driver(d, c.kept == SDMGT_BEACON_ON ? SDMGT_BEACON_OFF : SDMGT_BEACON_ON);
    d->BeaconControlFlags = c.kept;
    Faults::reset();
    std::string screen;
    EXPECT_EQ(run("", &screen, [&] { return DisplayBeaconStatusOfSingleHBA(d); }), c.shown);
    EXPECT_TRUE(has(screen, c.shown_text)) << screen;
    EXPECT_TRUE(has(screen, wwpn)) << screen;
    EXPECT_EQ(beacon_calls(), 0u) << "showing reads the record only";
    EXPECT_EQ(run("", &screen, [&] { return SetAdapterBeacon(d); }), c.toggled);
    EXPECT_TRUE(has(screen, std::string(c.toggled_text) + inst)) << screen;
    EXPECT_TRUE(has(screen, wwpn)) << screen;
    EXPECT_EQ(d->BeaconControlFlags, c.kept);
    if (c.driver_after != 0) {
      EXPECT_EQ(beacon_calls(), 1u);
      EXPECT_EQ(driver_mode(d), c.driver_after);
    } else {
      EXPECT_EQ(beacon_calls(), 0u);
    }
  }
  std::string screen;
  EXPECT_EQ(run("", &screen, [] { return DisplayBeaconStatusOfSingleHBA(nullptr); }), 8);
  EXPECT_TRUE(has(screen, "Unable to locate the specified HBA!")) << screen;
  EXPECT_EQ(run("", &screen, [] { return SetAdapterBeacon(nullptr); }), 8);
}

TEST_F(AdapterBeacon, ARefusedToggleIsReportedAsRefused) {
  SDMDevice* d = port_[0];
  d->BeaconControlFlags = SDMGT_BEACON_OFF;
  Faults::set(Channel::fc, kBeaconCall, {.status = 0x4});
  std::string screen;
  EXPECT_EQ(run("", &screen, [&] { return SetAdapterBeacon(d); }), 242);
  EXPECT_TRUE(has(screen, "Failed to turn on HBA beaconning (Instance ")) << screen;
  // In XML mode the refusal is a whole status document.
  bXmlOutPut = 1;
  d->BeaconControlFlags = SDMGT_BEACON_ON;
  EXPECT_EQ(run("", &screen, [&] { return SetAdapterBeacon(d); }), 242);
  EXPECT_TRUE(has(screen, "Failed to turn off HBA beaconning")) << screen;
  EXPECT_TRUE(has(screen, "<?xml")) << screen;
}

// Setting a requested mode asks the driver only for a real change between
// the two modes; the one call otherwise is the read of the current mode.
TEST_F(AdapterBeacon, UpdateCallsTheDriverOnlyForARealChange) {
  SDMDevice* d = port_[2];
  const struct {
    std::uint32_t driver;
    std::uint32_t asked;
    std::uint64_t calls;
    std::uint32_t after;
  } cases[] = {
      {SDMGT_BEACON_ON, SDMGT_BEACON_ON, 1, SDMGT_BEACON_ON},
      {SDMGT_BEACON_OFF, SDMGT_BEACON_OFF, 1, SDMGT_BEACON_OFF},
      {SDMGT_BEACON_OFF, 0x77, 1, SDMGT_BEACON_OFF},
      {SDMGT_BEACON_ON, 0, 1, SDMGT_BEACON_ON},
      {SDMGT_BEACON_OFF, SDMGT_BEACON_ON, 2, SDMGT_BEACON_ON},
      {SDMGT_BEACON_ON, SDMGT_BEACON_OFF, 2, SDMGT_BEACON_OFF},
  };
  for (const auto& c : cases) {
    set_driver(d, c.driver);
    Faults::reset();
    std::string screen;
    EXPECT_EQ(run("", &screen, [&] { return UpdateAdapterBeacon(d, c.asked); }), 0) << std::hex << c.asked;
    EXPECT_EQ(screen, "") << "the outcome goes to the debug log only";
    EXPECT_EQ(beacon_calls(), c.calls) << std::hex << c.driver << " " << c.asked;
    EXPECT_EQ(driver_mode(d), c.after);
  }
  EXPECT_EQ(UpdateAdapterBeacon(nullptr, SDMGT_BEACON_ON), 8);
  // A driver that refuses the change.
  set_driver(d, SDMGT_BEACON_OFF);
  Faults::set(Channel::fc, kBeaconCall, {.status = 0x4, .after = 1});
  EXPECT_EQ(UpdateAdapterBeacon(d, SDMGT_BEACON_ON), 242);
}

TEST_F(AdapterBeacon, PortsWithoutABeaconAreAnsweredWithoutTheDriver) {
  SDMDevice chip1 = *port_[0];
  chip1.DeviceChipProperty.DeviceID = 0x2200;
  SDMDevice vport = *port_[0];
  vport.DeviceNodeProperty.InterfaceType = 3;
  const struct {
    const char* name;
    SDMDevice* d;
    int status;
  } cases[] = {{"chip code 1", &chip1, 8}, {"virtual port", &vport, 0}};
  for (const auto& c : cases) {
    std::uint32_t mode = 0;
    EXPECT_EQ(GetAdapterBeaconStatus(c.d, &mode), c.status) << c.name;
    EXPECT_EQ(mode, ZV_BEACON_NOT_SUPPORTED) << c.name;
    EXPECT_EQ(UpdateAdapterBeacon(c.d, SDMGT_BEACON_ON), 243) << c.name;
    c.d->BeaconControlFlags = SDMGT_BEACON_OFF;
    std::string screen;
    EXPECT_EQ(run("", &screen, [&] { return SetAdapterBeacon(c.d); }), 243) << c.name;
    EXPECT_TRUE(has(screen, "Beaconing is unsupported")) << screen;
  }
  EXPECT_EQ(beacon_calls(), 0u);
  std::uint32_t mode = 0x55;
  EXPECT_EQ(GetAdapterBeaconStatus(nullptr, &mode), 8);
  EXPECT_EQ(mode, 0x55u);
  // A read the driver fails gives its status and "unknown".
  Faults::set(Channel::fc, kBeaconCall, {.status = 0x4});
  EXPECT_NE(GetAdapterBeaconStatus(port_[0], &mode), 0);
  EXPECT_EQ(mode, ZV_BEACON_UNKNOWN);
}

// The unified API reaches the port's beacon through the engine's calls.
TEST_F(AdapterBeacon, TheEnginesCallsReadAndSetTheBeacon) {
  const zvengine::EngineCalls& calls = zvengine::engine_calls();
  set_driver(port_[3], SDMGT_BEACON_OFF);
  EXPECT_EQ(calls.update_adapter_beacon(port_[3], SDMGT_BEACON_ON), 0);
  std::uint32_t mode = 0;
  EXPECT_EQ(calls.get_adapter_beacon_status(port_[3], &mode), 0);
  EXPECT_EQ(mode, static_cast<std::uint32_t>(SDMGT_BEACON_ON));
}

// The LED screen keeps a new mode only once the driver took it, so after a
// refusal the next toggle asks for the same change again.
TEST_F(AdapterBeacon, LedScreenKeepsTheModeOnlyAfterTheDriverTookIt) {
  for (SDMDevice* d : port_) set_driver(d, SDMGT_BEACON_OFF);
  UpdateAdapterBeaconState(port_[0], SDMGT_BEACON_OFF);
  // The four ports' states are read for the list and the chosen one's
  // again; the change after them is refused.
  Faults::set(Channel::fc, kBeaconCall, {.status = 0x4, .after = 5});
  std::string screen;
  EXPECT_EQ(run("1\n0\n", &screen, [] { return ToggleFlashHBALed_MENU_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_GT(beacon_calls(), 5u) << "the change was asked for";
  EXPECT_FALSE(has(screen, "not supported")) << screen;
  EXPECT_EQ(GetAdapterBeaconState(port_[0]), static_cast<std::uint32_t>(SDMGT_BEACON_OFF));
  Faults::reset();
  EXPECT_EQ(run("1\n0\n", &screen, [] { return ToggleFlashHBALed_MENU_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(driver_mode(port_[0]), static_cast<std::uint32_t>(SDMGT_BEACON_ON));
  EXPECT_EQ(GetAdapterBeaconState(port_[0]), static_cast<std::uint32_t>(SDMGT_BEACON_ON));
  EXPECT_FALSE(has(screen, "not supported")) << screen;
  // The list's "Return to Previous Menu" (row 5) goes back one level.
  EXPECT_EQ(run("5\n", &screen, [] { return ToggleFlashHBALed_MENU_Display(); }), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
}

// Through the Beacon Menu's Locate HBA: a change the driver refuses is said
// as the command line says it, and a state the screen could not read right
// after the choice is said as such, not as a port without a beacon, and
// nothing is asked of the driver then.
TEST_F(AdapterBeacon, TheBeaconMenuSaysARefusedChangeAsTheCommandLineDoes) {
  for (SDMDevice* d : port_) set_driver(d, SDMGT_BEACON_OFF);
  port_[0]->BeaconControlFlags = SDMGT_BEACON_OFF;
  Faults::set(Channel::fc, kBeaconCall, {.status = 0x4});
  std::string said;
  EXPECT_EQ(run("", &said, [&] { return SetAdapterBeacon(port_[0]); }), 242);
  ASSERT_TRUE(has(said, "Failed to turn on HBA beaconning (Instance ")) << said;

  // Locate HBA, the first port, back to the Beacon Menu, then the main menu.
  const struct {
    const char* what;
    std::uint32_t after;  // the reads that pass: the list's four, then the chosen port's
    const char* shown;
  } cases[] = {{"the change refused", 5, said.c_str()},
               {"the state unreadable", 4, "Unable to read the beacon state of HBA (Instance "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Faults::reset();
    Faults::set(Channel::fc, kBeaconCall, {.status = 0x4, .after = c.after});
    std::string screen;
    EXPECT_EQ(run("1\n1\n5\n0\n", &screen, [] { return FlashBeacon_Menu_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_TRUE(has(screen, c.shown)) << screen;
    EXPECT_FALSE(has(screen, "not supported")) << screen;
    Faults::reset();
    EXPECT_EQ(driver_mode(port_[0]), static_cast<std::uint32_t>(SDMGT_BEACON_OFF));
  }
}

// The Beacon Menu shows until its quit or back code; a screen's "previous
// menu" brings the Beacon Menu again.
TEST_F(AdapterBeacon, BeaconMenuLeavesOnlyByQuitOrBack) {
  std::string screen;
  EXPECT_EQ(run("3\n", &screen, [] { return FlashBeacon_Menu_Display(); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "Beacon Menu")) << screen;
  EXPECT_TRUE(has(screen, "Locate HBA")) << screen;
  EXPECT_TRUE(has(screen, "Locate Target(s)")) << screen;
  // Locate HBA, its previous-menu row, then the main menu.
  EXPECT_EQ(run("1\n5\n0\n", &screen, [] { return FlashBeacon_Menu_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "HBA Beacon Menu")) << screen;
  int menus = 0;
  for (std::size_t at = screen.find("Beacon Menu\n"); at != std::string::npos; at = screen.find("Beacon Menu\n", at + 1))
    ++menus;
  EXPECT_GE(menus, 2) << screen;
}

}  // namespace
