// The target beacon screen on the target link speed tests' host (two ports,
// each with targets A and B): an offline target is refused, a ready one is
// listed and unlisted by turns, and the ways out empty the list.
#include <gtest/gtest.h>

#include <string>

#include "iidma_host.h"
#include "menus/buildmenu.h"
#include "scripted_console.h"
#include "settings/adapterbeacon.h"

namespace {

using namespace iidmatest;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The port choice lists both ports (1, 2) and "Return to Previous Menu"
// (3); a port's target list A (1), B (2), "Beacon Selected Device(s)" (3)
// and "Return to Previous Menu" (4).
class TargetBeaconScreen : public Iidma {
 protected:
  void SetUp() override {
    Iidma::SetUp();
    // B is offline on both ports, A ready.
    for (SDMDevice* d : {p16_, p8_}) {
      SDMTarget* a = target(d, kTargetA);
      SDMTarget* b = target(d, kTargetB);
      a->TargetAgentFlags |= 0x2;
      a->TargetFlags |= 0x1;
      b->TargetAgentFlags &= static_cast<std::uint16_t>(~0x2u);
    }
  }
  static int run(const std::string& typed, std::string* screen) {
    zvtest::ScriptedConsole console(typed);
    const int rc = FlashDeviceBeacon_Menu_Display();
    *screen = console.output();
    return rc;
  }
};

TEST_F(TargetBeaconScreen, AnOfflineTargetIsRefused) {
  std::string screen;
  EXPECT_EQ(run("1\n2\n0\n", &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(count(screen, "Target 50-00-02-5A-1E-90-00-02 is offline/unconfigured!\n"), 1) << screen;
  EXPECT_EQ(CountTargetInBeaconList(), 0);
}

// Picked once the target is listed and flagged; the way out resets and
// frees the list.
TEST_F(TargetBeaconScreen, AReadyTargetIsListedAndTheWayOutFreesTheList) {
  std::string screen;
  EXPECT_EQ(run("1\n1\n0\n", &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(g_BeaconTargetList, nullptr);
  for (SDMDevice* d : {p16_, p8_}) EXPECT_EQ(target(d, kTargetA)->BeaconControlFlags, 0u);
  // Back from the target list shows the port choice again.
  EXPECT_EQ(run("1\n1\n4\n3\n", &screen), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_EQ(g_BeaconTargetList, nullptr);
  // The port choice and the target list, each shown twice.
  EXPECT_EQ(count(screen, "Target Beacon Menu"), 4) << screen;
}

// Picked twice the target is unlisted again: starting then finds nothing to
// beacon and waits for Enter instead of running.
TEST_F(TargetBeaconScreen, PickedTwiceTheTargetIsUnlisted) {
  std::string screen;
  EXPECT_EQ(run("1\n1\n1\n3\n\n0\n", &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(count(screen, "\n\tPress <Enter> to continue: "), 1) << screen;
  EXPECT_EQ(g_BeaconTargetList, nullptr);
}

}  // namespace
