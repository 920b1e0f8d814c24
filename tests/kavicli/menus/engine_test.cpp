// The menu engine: the two selection loops on typed choices, the main menu
// built from the menu control list, and the plain displays' screens.
#include <gtest/gtest.h>

#include <string>

#include "cli/menucontrol.h"
#include "cli/startup.h"
#include "menu_hosts.h"

namespace {

using menutest::has;
using menutest::occurrences;
using zvtest::ScriptedConsole;

int g_calls[4];
// Each handler returns a code of its own, so the value a loop hands back tells which entry ran:
// typing 2 must give 102.
int one(SDMDevice*) { return ++g_calls[1], 101; }
int two(SDMDevice*) { return ++g_calls[2], 102; }
int three(SDMDevice*) { return ++g_calls[3], 103; }
int back(SDMDevice*) { return ++g_calls[0], TCFX_RETURN_TO_MAIN_MENU; }

// An entry's index is the number typed for it, and entry 0 is the way back. The tests pass a
// smaller count to use only the front of this array: 1 keeps the return row alone, 3 leaves out
// "Three".
MenuItem g_items[] = {{"Return to Main Menu", back, 0}, {"One", one, 0}, {"Two", two, 0}, {"Three", three, 0}};

// The banner heads every screen, so counting it in the output counts how often a menu was drawn.
const std::string kBanner = "\n\tZelvor FCAPI\n\n\tv2.2.0 Build 0 \n\n";

// MENU_Display takes 0 to count - 1, MENU_TopLevelDisplay 1 to count - 1. For "0\n3\n" the
// top-level loop refuses 0, draws the menu again and then runs entry 3: result 103, one refusal,
// two banners.
TEST(MenuLoops, EachLoopTakesOnlyItsRangeAndShowsTheMenuAgainOtherwise) {
  struct Case {
    const char* typed;
    bool top_level;
    int result;
    int refusals;
  } const cases[] = {
      {"2\n", false, 102, 0},
      {"0\n", false, TCFX_RETURN_TO_MAIN_MENU, 0},
      // The main menu has no entry 0.
      {"0\n3\n", true, 103, 1},
      {"1\n", true, 101, 0},
      // count and above, negative, letters, empty, four digits
      {"4\n-1\nabc\n\n1000\n3\n", false, 103, 5},
      {"4\n-1\nabc\n\n1000\n1\n", true, 101, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    MenuInfo menu{};
    // The count includes entry 0, so with 4 the highest number accepted is 3 and a typed 4 is
    // already out of range.
    MENU_Init(&menu, 4, "Test Menu", g_items);
    ScriptedConsole console(c.typed);
    const int rc = c.top_level ? MENU_TopLevelDisplay(&menu) : MENU_Display(&menu);
    EXPECT_EQ(rc, c.result);
    const std::string out = console.output();
    EXPECT_EQ(occurrences(out, "Error: Invalid selection!\n"), c.refusals);
    // The whole screen is shown again after every refusal.
    EXPECT_EQ(occurrences(out, kBanner), c.refusals + 1);
  }
}

// The limit is the count given to MENU_Init, not the length of the array: g_items has a handler at
// index 1, yet 1 must be refused and its label must not be printed.
TEST(MenuLoops, AMenuOfOneEntryAcceptsOnlyZero) {
  MenuInfo menu{};
  MENU_Init(&menu, 1, "Empty", g_items);
  ScriptedConsole console("1\n0\n");
  EXPECT_EQ(MENU_Display(&menu), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(occurrences(console.output(), "Error: Invalid selection!"), 1);
  EXPECT_FALSE(has(console.output(), "One"));
}

TEST(MenuLoops, TheEndOfInputUnwindsInsteadOfRefusingForever) {
  MenuInfo menu{};
  MENU_Init(&menu, 4, "Test Menu", g_items);
  {
    // The 9 is refused once. The next read finds no input, and the loop must return although the
    // main menu has no entry 0 to fall back on.
    ScriptedConsole console("9\n");
    EXPECT_EQ(MENU_TopLevelDisplay(&menu), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_EQ(occurrences(console.output(), "Error: Invalid selection!"), 1);
  }
  // Entry 0 of this menu returns the same code, so this check cannot tell the end of input from a
  // chosen 0. The confirmation menu below can.
  ScriptedConsole console("");
  EXPECT_EQ(MENU_Display(&menu), TCFX_RETURN_TO_MAIN_MENU);
  // A confirmation menu's entry 0 answers "not available", which its owner
  // answers by showing it again: the end of input must not get there.
  MenuItem confirm[] = {{"Return to Main Menu", MENU_BadInputHandler, 0}, {"Yes", one, 0}};
  MENU_Init(&menu, 2, "Confirm", confirm);
  console.feed("");
  EXPECT_EQ(MENU_Display(&menu), TCFX_RETURN_TO_MAIN_MENU);
  // MENU_BadInputHandler prints this text, so its absence shows that entry 0 was not run in place
  // of the missing input.
  EXPECT_FALSE(has(console.output(), "not available"));
}

// The codes are spelled out as numbers, so renumbering a constant fails here even if handler and
// constant still agree.
TEST(MenuHandlers, EachGivesItsCode) {
  struct Case {
    MenuHandler handler;
    int code;
  } const cases[] = {
      {MENU_HandleBackToMainMenu, -3},        {MENU_HandleBackToPreviousMenu, -5},
      {MENU_HandleBackToCurrMenu, -8},        {MENU_HandleBackToSecondLevelMenu, -10},
      {MENU_HandleBackToPreviousMenuAndSave, -14}, {MENU_HandleTargetBeaconCmd, -18},
  };
  // The device is null: these handlers must give their code without reading it.
  for (const Case& c : cases) EXPECT_EQ(c.handler(nullptr), c.code);
  ScriptedConsole console("");
  EXPECT_EQ(MENU_BadInputHandler(nullptr), TCFX_FEATURE_NOT_AVAILABLE);
  EXPECT_EQ(console.output(), "This feature is currently not available!\n\n");
}

// MenuControlList is global and the tests switch its rows on and off. Resetting it on both sides
// keeps one test's rows out of the next.
class MainMenu : public testing::Test {
 protected:
  void SetUp() override { zvcli::reset_menu_control_list(); }
  void TearDown() override { zvcli::reset_menu_control_list(); }

  // Builds the menu from the control list as it stands, checks what holds for any set of rows, and
  // returns the labels after entry 0. There is thus one label fewer than the count.
  std::vector<std::string> build(int* count) {
    MenuInfo menu{};
    MenuItem* items = nullptr;
    // EXPECT is used because GoogleTest's fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(MENU_DynamicInit(&menu, MenuControlList, ZV_MENU_CONTROL_ENTRIES, "Main Menu", &items), 0);
    EXPECT_EQ(menu.items, items);
    *count = menu.count;
    std::vector<std::string> labels;
    for (int i = 1; i < menu.count; ++i) labels.emplace_back(items[i].label);
    // One spare all-zero entry after the last.
    EXPECT_EQ(items[menu.count].label, nullptr);
    EXPECT_EQ(items[0].handler, MENU_BadInputHandler);
    // The item array belongs to the caller once built and is released with CoreFree. The labels
    // were copied into strings before this.
    CoreFree(items);
    return labels;
  }
};

TEST_F(MainMenu, EnabledRowsKeepTheirOrderWithoutGapsAndExitStaysLast) {
  for (MenuControlEntry& e : MenuControlList) e.enabled = 1;
  int count = 0;
  std::vector<std::string> labels = build(&count);
  // 19 labelled rows and entry 0 make 20.
  EXPECT_EQ(count, 20);
  ASSERT_EQ(labels.size(), 19u);
  EXPECT_EQ(labels.front(), "General Information");
  EXPECT_EQ(labels[1], "HBA Information ");
  EXPECT_EQ(labels.back(), "Exit");

  // Five rows go, so 20 - 5 = 15 entries and 14 labels remain. Comparing the whole list below
  // catches a gap as well as a changed order.
  for (int i : {2, 4, 5, 11, 13}) MenuControlList[i].enabled = 0;
  labels = build(&count);
  EXPECT_EQ(count, 15);
  const std::vector<std::string> expected = {"General Information", "HBA Parameters",
                                             "Target Persistent Bindings", "Selective LUNs",
                                             "Boot Device",         "Driver Settings",
                                             "Utilities",           "Diagnostics",
                                             "Switch",              "Virtual",
                                             "QoS",                 "FCoE",
                                             "Help",                "Exit"};
  EXPECT_EQ(labels, expected);

  // A control file that switches every row off, the return row and "Exit"
  // included, still leaves a way out.
  for (MenuControlEntry& e : MenuControlList) e.enabled = 0;
  labels = build(&count);
  // Entry 0 and "Exit" are what is left.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(labels, std::vector<std::string>{"Exit"});
}

TEST_F(MainMenu, TheShellBuildsShowsAndFreesIt) {
  for (MenuControlEntry& e : MenuControlList) e.enabled = 1;
  // The order matters: init fills MainMenuContents and MainMenuEntryCount, display works on them,
  // and free comes last. A failed init ends the test here.
  ASSERT_EQ(zvmenus::main_menu_init("Main Menu", 20), 0);
  EXPECT_NE(MainMenuContents, nullptr);
  EXPECT_EQ(MainMenuEntryCount, 20);
  {
    // "Exit" is the last row and ends the shell.
    ScriptedConsole console("19\n");
    // With 20 entries the last index is 19, which is the number "Exit" gets.
    EXPECT_EQ(zvmenus::main_menu_display(), TCFX_QUIT);
    EXPECT_TRUE(has(console.output(), "   19:\tExit\n"));
  }
  {
    // A row runs its menu (adapter information), which at the end of the
    // input goes back to the main menu.
    ScriptedConsole console("2\n");
    EXPECT_EQ(zvmenus::main_menu_display(), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_TRUE(has(console.output(), "HBA Information Menu"));
  }
  zvmenus::main_menu_free();
  EXPECT_EQ(MainMenuContents, nullptr);
}

// These displays return nothing and only draw. They differ in whether entry 0 is listed, hinted at
// in a note or left out, and the full comparison also fixes the spacing.
TEST(PlainDisplays, Screens) {
  MenuInfo menu{};
  MENU_Init(&menu, 3, "Plain", g_items);
  struct Case {
    void (*display)(MenuInfo*);
    std::string screen;
  } const cases[] = {
      {MENU_Display_Simple, kBanner + "    Plain\n\n    1:\tOne\n    2:\tTwo\n\n\n\tNote: 0 to return to Main Menu\n\tEnter Selection: "},
      {MENU_Display_StandardMenu, kBanner + "    Plain\n\n    1:\tOne\n    2:\tTwo\n\n\n\tEnter Selection: "},
      {MENU_Display_SimpleNew, kBanner + "    Plain\n\n  0:\tReturn to Main Menu\n  1:\tOne\n  2:\tTwo\n\n\n\tNote: 0 to return to Main Menu\n\tEnter Selection: "},
  };
  for (const Case& c : cases) {
    ScriptedConsole console("");
    c.display(&menu);
    EXPECT_EQ(console.output(), c.screen);
  }
}

}  // namespace
