// The Target Persistent Binding menus over ports of the engine's list and the
// store on the module options line: target ids typed, refused and taken,
// the save question on the ways out, unbinding one target or all, and the
// failover refusal.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "binding_hosts.h"
#include "scripted_console.h"
#include "targets/bindmenu.h"

namespace {

using namespace bindingtest;
using Bindings = std::vector<std::pair<int, int>>;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr const char* kSaveQuestion = "Do you want to save the configuration ?";
constexpr const char* kValidIds = "Valid target ID is from 0 - 254!\n";

class BindingMenus : public BindingStore {
 protected:
  void SetUp() override {
    BindingStore::SetUp();
    SET_HBA_TARGET_PERSIST_MENU_Init();
    port_ = add_port(1);
    add_target(port_, 1);
    add_target(port_, 2);
  }
  template <typename F>
  static int run(const std::string& typed, std::string* screen, F f) {
    zvtest::ScriptedConsole console(typed);
    const int rc = f();
    *screen = console.output();
    return rc;
  }
  SDMDevice* port_ = nullptr;
};

// Target 2 holds id 7. The picker lists target 1, target 2, "All Target(s)"
// (3) and "Return to Previous Menu" (4).
TEST_F(BindingMenus, TargetIdsOutOfRangeOrHeldAreAskedAgain) {
  store(1, {bound(2, 7)});
  std::string screen;
  // Target 1; 255, letters, 7 (held), 5; Commit Changes; Enter.
  EXPECT_EQ(run("1\n255\nab\n7\n5\n2\n\n", &screen, [&] { return SetTargetPersistentBinding(port_); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, kValidIds), 2) << screen;
  EXPECT_EQ(count(screen, "Duplicate target ID (7)!\n"), 1) << screen;
  EXPECT_EQ(count(screen, "\nEnter Target ID: "), 4) << screen;
  EXPECT_EQ(stored(port_), (Bindings{{1, 5}, {2, 7}}));
  EXPECT_EQ(GetTotalTargetInTargetItemList(), 0) << "the table is emptied on the way out";
}

TEST_F(BindingMenus, TheWaysOutAskToSaveOnlyAfterAChange) {
  const struct {
    const char* name;
    const char* typed;
    int result;
    int questions;
    Bindings after;
  } cases[] = {
      {"back without a change", "4\n", TCFX_RETURN_TO_PREV_MENU, 0, {}},
      {"main menu after a change, asked until 1 or 2", "1\n5\n0\n0\n3\n2\n", TCFX_RETURN_TO_MAIN_MENU, 3, {}},
      {"main menu after a change, saved", "1\n5\n0\n1\n\n", TCFX_RETURN_TO_PREV_MENU, 1, {{1, 5}}},
      {"select more, then back and save", "1\n5\n1\n2\n6\n1\n4\n1\n\n", TCFX_RETURN_TO_PREV_MENU, 1, {{1, 5}, {2, 6}}},
      {"cancel", "1\n5\n3\n", TCFX_RETURN_TO_PREV_MENU, 0, {}},
  };
  for (const auto& c : cases) {
    store(1, {});
    std::string screen;
    EXPECT_EQ(run(c.typed, &screen, [&] { return SetTargetPersistentBinding(port_); }), c.result) << c.name;
    EXPECT_EQ(count(screen, kSaveQuestion), c.questions) << c.name << "\n" << screen;
    EXPECT_EQ(count(screen, "No devices found."), 0) << c.name;
    EXPECT_EQ(stored(port_), c.after) << c.name;
  }
}

// The earlier entry point asks for the port itself; "All Target(s)" binds
// nothing there and shows the targets again; the way back from the port
// choice returns at once.
TEST_F(BindingMenus, TheEarlierEntryPointChoosesItsPortAndBindsNothingForAll) {
  store(1, {});
  std::string screen;
  // Port 1; All Target(s); target 1, id 5; Commit Changes and Enter.
  EXPECT_EQ(run("1\n3\n1\n5\n2\n\n", &screen, [] { return SetTargetPersistentBindingOld(); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(stored(port_), (Bindings{{1, 5}}));
  EXPECT_EQ(count(screen, "    3:\tAll Target(s)\n"), 2) << "the targets shown again after All\n" << screen;
  EXPECT_EQ(run("0\n", &screen, [] { return SetTargetPersistentBindingOld(); }), TCFX_RETURN_TO_MAIN_MENU);
}

TEST_F(BindingMenus, UnbindingOneTargetKeepsTheMenuForAnUnboundOne) {
  store(1, {bound(2, 7)});
  std::string screen;
  // Target 1 (unbound) and Enter; target 2; Commit Changes and Enter; back.
  EXPECT_EQ(run("1\n\n2\n2\n\n4\n", &screen, [&] { return UnbindSingleTargetMenu(port_); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, "Configuration aborted. Selected target is not persistently bound!\n"), 1) << screen;
  EXPECT_EQ(count(screen, kSaveQuestion), 0) << "the commit saved it\n" << screen;
  EXPECT_TRUE(stored(port_).empty());
}

// "All Target(s)" in the unbind menu removes the port's bindings; the port's
// binding menu comes back.
TEST_F(BindingMenus, AllTargetsInTheUnbindMenuRemovesThePortsBindings) {
  store(1, {bound(1, 3), bound(2, 7)});
  std::string screen;
  // Port 1; Unbind Target(s); All Target(s) and Enter; main menu.
  EXPECT_EQ(run("1\n3\n3\n\n0\n", &screen, [] { return SET_HBA_TARGET_PERSIST_MENU_Display(); }),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(stored(port_).empty()) << conf();
  EXPECT_EQ(count(screen, "Unbind Target(s)"), 2) << screen;
  EXPECT_EQ(bPersistentBinding, 0);
}

TEST_F(BindingMenus, AFailoverDriverIsRefusedBeforeTheTable) {
  for (SDMDevice* d : ports_) DeleteDevice(d);
  ports_.clear();
  *GetMyDeviceList() = SDMDeviceList{};
  SDMDevice* p = add_port(1, "8.07.00.08-fo");
  add_target(p, 1);
  store(1, {bound(1, 3)});
  std::string screen;
  const std::string refusal = "Feature is not support with failover driver!  \n\t\tHit <Enter> to continue: ";
  EXPECT_EQ(run("\n", &screen, [&] { return SetTargetPersistentBinding(p); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, refusal), 1) << screen;
  EXPECT_EQ(run("\n", &screen, [&] { return UnbindSingleTargetMenu(p); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(run("\n", &screen, [&] { return UnbindAllTargets(p); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, refusal), 1) << screen;
  EXPECT_EQ(stored(p), (Bindings{{1, 3}}));
}

TEST_F(BindingMenus, APortWithoutTargetsIsSkipped) {
  SDMDevice* empty = add_port(2);
  std::string screen;
  EXPECT_EQ(run("\n", &screen, [&] { return SetTargetPersistentBinding(empty); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, "No devices found. Skipping target persistent binding configuration!\n"), 1) << screen;
}

}  // namespace
