// The target and LUN list menus over ports of the engine's list: the LUN
// choice with and without persistent names, the names menus through a
// stand-in of the driver's name calls, the name prompt's checks, and the
// all-ports menu's choices.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "binding_hosts.h"
#include "scripted_console.h"
#include "targets/listmenus.h"
#include "targets/udevnames.h"

namespace {

using namespace bindingtest;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::map<std::pair<int, int>, std::string> g_names;
std::vector<std::string> g_calls;

SDMGT_STATUS fake_get(std::int32_t, std::uint16_t tid, std::uint16_t lid, char* buffer, std::size_t size) {
  auto it = g_names.find({tid, lid});
  std::snprintf(buffer, size, "%s", it != g_names.end() ? it->second.c_str() : "");
  return 0;
}
SDMGT_STATUS fake_set(std::int32_t, std::uint16_t tid, std::uint16_t lid, const char* name) {
  g_calls.push_back("set " + std::to_string(tid) + "/" + std::to_string(lid) + " " + name);
  return 0;
}
SDMGT_STATUS fake_remove(std::int32_t, std::uint16_t tid, std::uint16_t lid, const char* name) {
  g_calls.push_back("delete " + std::to_string(tid) + "/" + std::to_string(lid) + " " + name);
  return 0;
}
constexpr zvtargets::UdevNameCalls kFake = {fake_get, fake_set, fake_remove};

class ListMenus : public BindingStore {
 protected:
  void SetUp() override {
    BindingStore::SetUp();
    HBA_TARGETS_MENU_Init();
    HBA_LUN_LIST_MENU_Init();
    g_names.clear();
    g_calls.clear();
    previous_ = zvtargets::set_udev_name_calls(&kFake);
  }
  void TearDown() override {
    zvtargets::set_udev_name_calls(&previous_);
    FreeUdevTargetLunItemList();
    FreeUdevNameList();
    BindingStore::TearDown();
  }
  // Port 1 on the driver given, with target 1 and its LUNs 0 and 1. The
  // target menu lists target 1, "All Target(s)" (2) and "Return to Previous
  // Menu" (3); the LUN menu LUNs 0 and 1 as rows 1 and 2.
  SDMDevice* port(const char* driver) {
    SDMDevice* d = add_port(1, driver);
    add_target(d, 1, {0, 1});
    return d;
  }
  template <typename F>
  static int run(const std::string& typed, std::string* screen, F f) {
    zvtest::ScriptedConsole console(typed);
    const int rc = f();
    *screen = console.output();
    return rc;
  }
  zvtargets::UdevNameCalls previous_{};
};

// Where the driver offers no persistent names, a LUN's block is shown once
// and the form goes back.
TEST_F(ListMenus, WithoutPersistentNamesTheLunBlockShowsOnce) {
  SDMDevice* d = port("8.07.00.08-ioctl");
  std::string screen;
  EXPECT_EQ(run("1\n1\n\n", &screen, [&] { return HBA_LUN_LIST_Display_SelectedSingleHBAsLuns(d); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_FALSE(has(screen, "Persistent Names")) << screen;
  EXPECT_EQ(count(screen, "\n\tPress <Enter> to continue: "), 1) << screen;
}

// A LUN without names offers only "Add"; an empty name aborts the add.
TEST_F(ListMenus, ALunWithoutNamesOffersOnlyAdd) {
  SDMDevice* d = port("8.07.00.08-k");
  std::string screen;
  // Target 1, LUN 0; Persistent Names; Add and an empty name; the names
  // menu's way back; the LUN menu's way back; the target menu's way back.
  EXPECT_EQ(run("1\n1\n2\n1\n\n2\n3\n3\n", &screen, [&] { return HBA_LUN_LIST_Display_SelectedSingleHBAsLuns(d); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "Persistent Names Menu")) << screen;
  EXPECT_TRUE(has(screen, "Add")) << screen;
  EXPECT_FALSE(has(screen, "Delete")) << screen;
  EXPECT_EQ(count(screen, "Save configuration aborted (No changes)!\n"), 1) << screen;
  EXPECT_TRUE(g_calls.empty());
}

// A LUN with names offers the full menu; an added name reaches the driver.
// Target 1, LUN 0; Persistent Names; Add, the name and Enter; the names
// menu's way back (4); the LUN menu's (3); the target menu's (3).
TEST_F(ListMenus, ANameAddedReachesTheDriver) {
  SDMDevice* d = port("8.07.00.08-k");
  const std::uint16_t tid = d->TargetList.firstTarget->DiscTargetProperty.TargetID;
  g_names[{tid, 0}] = "disk_a";
  std::string screen;
  EXPECT_EQ(run("1\n1\n2\n2\ndisk_b\n\n4\n3\n3\n", &screen,
                [&] { return HBA_LUN_LIST_Display_SelectedSingleHBAsLuns(d); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "Delete")) << screen;
  EXPECT_EQ(g_calls, std::vector<std::string>{"set " + std::to_string(tid) + "/0 disk_b"});
}

TEST_F(ListMenus, TheNamePromptRefusesAndAsksAgain) {
  const std::string tooLong(80, 'a');
  const struct {
    const char* name;
    std::string typed;
    int abort;
    int result;
    const char* message;
    const char* kept;
  } cases[] = {
      {"80 characters", tooLong + "\ndisk_c\n", 1, 0, "Udev persistent device name can not exceed 80 characters!\n",
       "disk_c"},
      {"empty, aborting", "\n", 1, -2, "Save configuration aborted (No changes)!\n", ""},
      {"empty, then nothing left to type", "\n", 0, -2, "The LUN name cannot be empty!\n", ""},
  };
  for (const auto& c : cases) {
    char name[80] = {};
    std::string screen;
    EXPECT_EQ(run(c.typed, &screen, [&] { return PromptForPersistentNames(3, 4, name, c.abort); }), c.result)
        << c.name;
    EXPECT_TRUE(has(screen, c.message)) << c.name << "\n" << screen;
    EXPECT_STREQ(name, c.kept) << c.name;
    FreeUdevTargetLunItemList();
  }
  EXPECT_EQ(PromptForPersistentNames(3, 4, nullptr, 1), 344);
}

TEST_F(ListMenus, AllPortsMenuRefusesSixAndLeavesWithFive) {
  port("8.07.00.08-k");
  std::string screen;
  EXPECT_EQ(run("6\n5\n", &screen, [] { return HBA_LUN_LIST_Display_SelectAllHBAs(); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, "Error: Invalid selection!"), 1) << screen;
  EXPECT_EQ(run("0\n", &screen, [] { return HBA_LUN_LIST_Display_SelectAllHBAs(); }), TCFX_RETURN_TO_MAIN_MENU);
}

// The target list menu of one port: its target, all targets, and the ways
// back.
TEST_F(ListMenus, TargetListMenuOfOnePort) {
  SDMDevice* d = port("8.07.00.08-k");
  std::string screen;
  // Individual Target, target 1 and Enter, the target menu's way back; All
  // Target(s) and Enter; 4 refused; Return to Previous Menu.
  EXPECT_EQ(run("1\n1\n\n3\n2\n\n4\n3\n", &screen, [&] { return HBA_TARGETS_Display_SelectedSingleHBAsTargets(d); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, "\n\tPress <Enter> to continue: "), 2) << screen;
  EXPECT_EQ(count(screen, "Error: Invalid selection!"), 1) << screen;
  EXPECT_EQ(run("0\n", &screen, [&] { return HBA_TARGETS_Display_SelectedSingleHBAsTargets(d); }),
            TCFX_RETURN_TO_MAIN_MENU);
}

}  // namespace
