// The Selective LUNs menus over ports of the engine's list and the store on
// the module options line: single LUNs collected and committed together or
// discarded, the refusals before the port's menu, and bad choices.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding_hosts.h"
#include "fcmodel/discovery.h"
#include "scripted_console.h"
#include "targets/selectlunmenu.h"

namespace {

using namespace bindingtest;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr const char* kSaved = "LUN persistent data saved successfully.";

class SelectiveLunMenus : public BindingStore {
 protected:
  // Port 1: target 1 with LUNs 0 to 3 (1 and 2 disabled) and target 2, both
  // bound. The target picker lists them as rows 1 and 2, "Return to
  // Previous Menu" as 3; target 1's LUN picker its LUNs as rows 1 to 4.
  SDMDevice* port() {
    SDMDevice* d = add_port(1);
    add_target(d, 1, {0, 1, 2, 3});
    add_target(d, 2, {0});
    store(1, {bound(1, 0, {1, 2}), bound(2, 1)});
    return d;
  }
  // Whether target 1's LUNs are enabled in the store.
  std::vector<bool> enabled(SDMDevice* d) {
    auto luns = std::make_unique<FOLUNDATALIST>();
    EXPECT_EQ(zvtargets::read_lun_data(d, luns.get(), 1), 0u);
    for (int i = 0; i < luns->EntryCount; ++i) {
      const FOEXTERNALLUNDATAENTRY& e = luns->DataEntry[i];
      if (e.PortName[7] == 1)
        return {(e.Data[0] & 0x80) != 0, (e.Data[1] & 0x80) != 0, (e.Data[2] & 0x80) != 0, (e.Data[3] & 0x80) != 0};
    }
    return {};
  }
  template <typename F>
  static int run(const std::string& typed, std::string* screen, F f) {
    zvtest::ScriptedConsole console(typed);
    const int rc = f();
    *screen = console.output();
    return rc;
  }
};

TEST_F(SelectiveLunMenus, LunsChosenWithSelectMoreAreSavedByOneCommit) {
  SDMDevice* d = port();
  ASSERT_EQ(enabled(d), (std::vector<bool>{true, false, false, true}));
  std::string screen;
  // Manual Configure; target 1, LUN 1, Enable, Select More; target 1, LUN 2,
  // Enable, Commit Changes, Enter; then the main menu.
  EXPECT_EQ(run("2\n1\n2\n1\n1\n1\n3\n1\n2\n\n0\n", &screen, [&] { return Selectiveluns_MainMenu(d); }),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(count(screen, kSaved), 1) << screen;
  EXPECT_EQ(enabled(d), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(g_headlunitemlist, nullptr);
}

TEST_F(SelectiveLunMenus, LeavingBeforeTheCommitDiscardsThePendingLuns) {
  SDMDevice* d = port();
  const struct {
    const char* name;
    const char* typed;
  } cases[] = {
      // LUN 1 enabled and Select More, then the Manual Configure menu's
      // "Return to Previous Menu" on LUN 2, then the target picker's way back.
      {"return to previous menu", "2\n1\n2\n1\n1\n1\n3\n3\n3\n0\n"},
      // LUN 1 enabled, then "Return to Main Menu" of "Select more LUN(s)? ".
      {"main menu of select more", "2\n1\n2\n1\n0\n"},
  };
  for (const auto& c : cases) {
    std::string screen;
    EXPECT_EQ(run(c.typed, &screen, [&] { return Selectiveluns_MainMenu(d); }), TCFX_RETURN_TO_MAIN_MENU) << c.name;
    EXPECT_EQ(count(screen, kSaved), 0) << c.name << "\n" << screen;
    EXPECT_EQ(enabled(d), (std::vector<bool>{true, false, false, true})) << c.name;
    EXPECT_EQ(g_headlunitemlist, nullptr) << c.name;
  }
}

TEST_F(SelectiveLunMenus, AFailoverDriverNeverReachesThePortList) {
  SDMDevice* d = add_port(1, "8.07.00.08-fo");
  add_target(d, 1);
  store(1, {bound(1, 0)});
  std::string screen;
  EXPECT_EQ(run("\n", &screen, [] { return SELECTIVE_LUNS_MENU_Display(); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(screen, "Feature is not support with failover driver!  \n\t\tHit <Enter> to continue: ");
}

// Ports the menu refuses show their message and the port list again.
TEST_F(SelectiveLunMenus, RefusedPortsComeBackToThePortList) {
  SDMDevice* d = port();
  add_port(2);
  const struct {
    const char* name;
    const char* typed;
    int byPortName;
    const char* message;
  } cases[] = {
      {"bound by port id", "1\n\n3\n", 0,
       "Configuration not permitted. Current binding option\ndoes not support Selective LUN operation!\n"},
      {"nothing bound", "2\n\n3\n", 1,
       "Configuration not permitted.\nDevice(s) either not present or not persistently bound (HBA 1)!\n"},
  };
  for (const auto& c : cases) {
    g_byPortName = c.byPortName;
    std::string screen;
    EXPECT_EQ(run(c.typed, &screen, [] { return SELECTIVE_LUNS_MENU_Display(); }), TCFX_RETURN_TO_PREV_MENU)
        << c.name;
    EXPECT_EQ(count(screen, c.message), 1) << c.name << "\n" << screen;
    EXPECT_EQ(count(screen, "Selective LUNs Menu"), 2) << c.name << "\n" << screen;
  }
  (void)d;
}

TEST_F(SelectiveLunMenus, ChoicesOutOfRangeAreRefused) {
  SDMDevice* d = port();
  std::string screen;
  // Selective LUNs Menu 5; Display, 4, back; Return to Previous Menu.
  EXPECT_EQ(run("5\n1\n4\n3\n4\n", &screen, [&] { return Selectiveluns_MainMenu(d); }),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_EQ(count(screen, "Error: Invalid selection!"), 2) << screen;
}

// A port whose targets the load could not all read: the LUNs chosen through
// the menu are not saved, the commit says why, and the store stays.
TEST_F(SelectiveLunMenus, APortWhoseTargetsWereNotAllReadCommitsNothing) {
  SDMDevice* d = port();
  const std::vector<bool> before = enabled(d);
  const std::string stored = conf();
  zvfcmodel::note_targets_unread(d, true);
  std::string screen;
  // As a commit of two LUNs: target 1, LUN 1, Enable, Select More; target
  // 1, LUN 2, Enable, Commit Changes, Enter; then the main menu.
  run("2\n1\n2\n1\n1\n1\n3\n1\n2\n\n0\n", &screen, [&] { return Selectiveluns_MainMenu(d); });
  zvfcmodel::note_targets_unread(d, false);
  EXPECT_EQ(count(screen, "Unable to read the targets of HBA (Instance 0)!"), 1) << screen;
  EXPECT_EQ(count(screen, kSaved), 0) << screen;
  EXPECT_EQ(enabled(d), before);
  EXPECT_EQ(conf(), stored);
  EXPECT_EQ(g_headlunitemlist, nullptr);
}

}  // namespace
