// The iiDMA menus on the simulated host: the speeds offered per family and
// for every port, the current speed, the basic form applied to every target,
// the advanced form through scripted target pickers, and the whole menu from
// the port choice.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

#include "iidma_host.h"
#include "scripted_console.h"
#include "fcmodel/discovery.h"
#include "settings/iidmamenu.h"
#include "zvsim/faults.h"

namespace {

using namespace iidmatest;

// What the scripted pickers hand back, in turn: a result and the target of
// a pick (by port name), with the port for the all-ports picker.
struct Pick {
  int result;
  SDMDevice* port;
  SDMTarget* target;
};
std::deque<Pick> g_picks;

int next_pick(SDMDevice** port, SDMTarget** target) {
  if (g_picks.empty()) return TCFX_RETURN_TO_MAIN_MENU;
  const Pick p = g_picks.front();
  g_picks.pop_front();
  if (port != nullptr) *port = p.port;
  *target = p.target;
  return p.result;
}
int pick_of_port(SDMDevice*, SDMTarget** target) { return next_pick(nullptr, target); }
int pick_of_all(SDMDevice** port, SDMTarget** target, int, const char*) { return next_pick(port, target); }

class IidmaMenu : public Iidma {
 protected:
  void SetUp() override {
    Iidma::SetUp();
    g_picks.clear();
    const zvsettings::IidmaPickers p{pick_of_port, pick_of_all};
    zvsettings::set_iidma_pickers(&p);
  }
  void TearDown() override {
    zvsettings::set_iidma_pickers(nullptr);
    zvsim::Faults::reset();
    Iidma::TearDown();
  }
  // Runs a menu on typed input; the screen in *screen.
  template <typename F>
  static int run(const std::string& typed, std::string* screen, F f) {
    zvtest::ScriptedConsole console(typed);
    const int rc = f();
    *screen = console.output();
    return rc;
  }
};

TEST_F(IidmaMenu, SpeedMenuOffersTheFamilysSpeedsAndMarksTheCurrentOne) {
  SDMTarget* a16 = target(p16_, kTargetA);
  std::string screen;
  std::uint32_t code = 0;
  // Family 24: 1, 2, 4, 8 and 16 Gbps; item 5 is 16 Gbps.
  EXPECT_EQ(run("5\n", &screen, [&] { return iiDMASelectMenu(p16_, a16, &code); }), 0);
  EXPECT_EQ(code, 0x16u);
  EXPECT_TRUE(has(screen, "iiDMA Menu (Advanced)")) << screen;
  EXPECT_TRUE(has(screen, "1  Gbps")) << screen;
  EXPECT_TRUE(has(screen, "16 Gbps")) << screen;
  EXPECT_FALSE(has(screen, "10 Gbps")) << screen;
  EXPECT_TRUE(has(screen, "8  Gbps (Current)")) << "the port's own speed, read from the driver\n" << screen;

  // A pending speed of the beacon list is the current one.
  ask(kTargetA, "4");
  run("1\n", &screen, [&] { return iiDMASelectMenu(p16_, a16, &code); });
  EXPECT_TRUE(has(screen, "4  Gbps (Current)")) << screen;
  EXPECT_EQ(code, 0x1u);
  FreeBeaconTargetList();

  // Family 12: up to 8 Gbps. A port without a target marks nothing.
  EXPECT_EQ(run("4\n", &screen, [&] { return iiDMASelectMenu(p8_, nullptr, &code); }), 0);
  EXPECT_EQ(code, 0x8u);
  EXPECT_TRUE(has(screen, "iiDMA Menu (Basic)")) << screen;
  EXPECT_FALSE(has(screen, "16 Gbps")) << screen;
  EXPECT_FALSE(has(screen, "(Current)")) << screen;

  // Every port: the union of what each adds (1 to 8 and 16).
  EXPECT_EQ(run("5\n", &screen, [&] { return iiDMASelectMenu(nullptr, nullptr, &code); }), 0);
  EXPECT_EQ(code, 0x16u);
  EXPECT_TRUE(has(screen, "8  Gbps (Current)")) << screen;

  // Back out: the last item and item 0; a bad choice asks again.
  EXPECT_EQ(run("9\n6\n", &screen, [&] { return iiDMASelectMenu(p16_, a16, &code); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_TRUE(has(screen, "Error: Invalid selection!")) << screen;
  EXPECT_EQ(run("0\n", &screen, [&] { return iiDMASelectMenu(p16_, a16, &code); }), TCFX_RETURN_TO_MAIN_MENU);
}

TEST_F(IidmaMenu, BasicFormSetsEveryTargetOfThePortAfterConfirmation) {
  std::string screen;
  // Basic, 2 Gbps (item 2), Yes, Enter, then back to the main menu.
  EXPECT_EQ(run("1\n2\n1\n\n0\n", &screen, [&] { return HBA_Display_Select_iiDMAOption(p8_); }),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "The new settings will apply to all attached devices.")) << screen;
  EXPECT_EQ(speed_of(p8_, kTargetA), 0x2u);
  EXPECT_EQ(speed_of(p8_, kTargetB), 0x2u);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x8u) << "the other port is left alone";
  EXPECT_EQ(g_BeaconTargetList, nullptr);

  // No: nothing changes.
  EXPECT_EQ(run("1\n4\n2\n3\n", &screen, [&] { return HBA_Display_Select_iiDMAOption(p8_); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "Command aborted by user!")) << screen;
  EXPECT_EQ(speed_of(p8_, kTargetA), 0x2u);
}

TEST_F(IidmaMenu, UnreadableSpeedsGiveCodeZeroAndTheBasicFormSaysSo) {
  // Every speed read fails.
  zvsim::Faults::set(zvsim::Channel::fc, 51, {.status = 9});
  std::string screen;
  std::uint32_t code = 0xEE;
  EXPECT_EQ(run("2\n", &screen, [&] { return iiDMASelectMenu(p8_, nullptr, &code); }), 0);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(run("1\n2\n0\n", &screen, [&] { return HBA_Display_Select_iiDMAOption(p8_); }),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "Unable to read current iidma settings on selected port!")) << screen;
  EXPECT_FALSE(has(screen, "Do you want to proceed")) << screen;
}

TEST_F(IidmaMenu, AdvancedFormAppliesTheChosenTargetsTogether) {
  SDMTarget* a16 = target(p16_, kTargetA);
  std::string screen;
  // Apply with nothing chosen.
  g_picks = {{TCFX_APPLY_CHANGES, nullptr, nullptr}};
  EXPECT_EQ(run("\n", &screen, [&] { return HBA_Configure_iiDMA_SelectedTargets(p16_); }), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_TRUE(has(screen, "Save configuration aborted (No changes)!")) << screen;

  // Target A to 16 Gbps (item 5), then apply: B keeps its speed.
  g_picks = {{0, nullptr, a16}, {TCFX_APPLY_CHANGES, nullptr, nullptr}};
  EXPECT_EQ(run("5\n\n", &screen, [&] { return HBA_Configure_iiDMA_SelectedTargets(p16_); }), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_TRUE(has(screen, "New iiDMA setting (16 Gbps) has been applied to target 50-00-02-5A-1E-90-00-01")) << screen;
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x16u);
  EXPECT_EQ(speed_of(p16_, kTargetB), 0x8u);

  // Chosen, then the picker goes back: nothing applied, nothing left over.
  g_picks = {{0, nullptr, a16}, {TCFX_RETURN_TO_PREV_MENU, nullptr, nullptr}};
  EXPECT_EQ(run("3\n", &screen, [&] { return HBA_Configure_iiDMA_SelectedTargets(p16_); }), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x16u);
  EXPECT_EQ(g_BeaconTargetList, nullptr);

  // Every port: a target of each, applied together (the others take 4 Gbps).
  SDMTarget* b8 = target(p8_, kTargetB);
  g_picks = {{0, p8_, b8}, {TCFX_APPLY_CHANGES, nullptr, nullptr}, {TCFX_RETURN_TO_MAIN_MENU, nullptr, nullptr}};
  bAllHBA = 1;
  EXPECT_EQ(run("2\n1\n\n", &screen, [&] { return HBA_Display_Select_iiDMAOption(nullptr); }),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(speed_of(p8_, kTargetB), 0x1u);
  EXPECT_EQ(speed_of(p8_, kTargetA), 0x4u);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x4u);

  // A port the option is not for.
  p8_->DeviceChipProperty.DeviceID = 0x2312;
  EXPECT_EQ(run("\n", &screen, [&] { return HBA_Configure_iiDMA_SelectedTargets(p8_); }), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_TRUE(has(screen, "Option is not supported with selected adapter (")) << screen;
}

TEST_F(IidmaMenu, WholeMenuFromThePortChoice) {
  std::string screen;
  EXPECT_EQ(HBA_IIDMA_MENU_Init(), 0);
  // All HBAs (row 3), basic, 2 Gbps, Yes, Enter, then the main menu.
  EXPECT_EQ(run("3\n1\n2\n1\n\n0\n", &screen, [] { return HBA_IIDMA_MENU_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(bAllHBA, 0);
  for (SDMDevice* p : {p16_, p8_})
    for (const char* t : {kTargetA, kTargetB}) EXPECT_EQ(speed_of(p, t), 0x2u) << t;
  // The second port, back to the port menu, then the main menu.
  EXPECT_EQ(run("2\n3\n0\n", &screen, [] { return HBA_IIDMA_MENU_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "iiDMA Menu")) << screen;
  EXPECT_TRUE(has(screen, "Advance Configuration")) << screen;
}

// A port whose targets the load could not all read: no form sets a speed on
// it, for all its targets or for one chosen, and each says why; with every
// port chosen, the others are set.
TEST_F(IidmaMenu, APortWhoseTargetsWereNotAllReadGetsNoSpeed) {
  const std::uint32_t a8 = speed_of(p8_, kTargetA), b8 = speed_of(p8_, kTargetB);
  zvfcmodel::note_targets_unread(p8_, true);
  const std::string said = "Unable to read the targets of HBA (Instance " + std::to_string(p8_->DeviceNumber) + ")!";
  std::string screen;
  // Basic, 2 Gbps, Yes, Enter, then the main menu.
  run("1\n2\n1\n\n0\n", &screen, [&] { return HBA_Display_Select_iiDMAOption(p8_); });
  EXPECT_TRUE(has(screen, said)) << screen;
  EXPECT_FALSE(has(screen, "has been applied")) << screen;
  // Advanced: target A to 1 Gbps, then apply.
  g_picks = {{0, nullptr, target(p8_, kTargetA)}, {TCFX_APPLY_CHANGES, nullptr, nullptr}};
  run("1\n\n", &screen, [&] { return HBA_Configure_iiDMA_SelectedTargets(p8_); });
  EXPECT_TRUE(has(screen, said)) << screen;
  EXPECT_FALSE(has(screen, "has been applied")) << screen;
  EXPECT_EQ(speed_of(p8_, kTargetA), a8);
  EXPECT_EQ(speed_of(p8_, kTargetB), b8);
  // Every port, basic, 2 Gbps: the other port is set.
  bAllHBA = 1;
  run("1\n2\n1\n\n0\n", &screen, [] { return HBA_Display_Select_iiDMAOption(nullptr); });
  bAllHBA = 0;
  EXPECT_TRUE(has(screen, said)) << screen;
  EXPECT_EQ(speed_of(p8_, kTargetA), a8);
  EXPECT_EQ(speed_of(p8_, kTargetB), b8);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x2u);
  zvfcmodel::note_targets_unread(p8_, false);
}

}  // namespace
