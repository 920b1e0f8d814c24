// The menu control file and the host rules that run before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/menucontrol.h"
#include "fcmodel/engine/entrybuild.h"
#include "tempdir.h"

namespace {

// The host a case describes.
struct Host {
  // By default the host has a supported adapter, no 4, 8 or 16 Gb adapter and no driver kind, so a
  // case names only the fields in which it differs.
  int gb4 = 0, gb8 = 0, gb16 = 0;
  int supported = 1;
  int ioctl = 0, vmware = 0, inbox = 0;
  int vport = 0;
};
// The lambdas of kRecorded read this global when they are called, so a test can change the host
// after the table is installed.
Host g_host;

const zvcli::MenuControlHost kRecorded = {
    .detect_4gb = [] { return g_host.gb4; },
    .detect_8gb = [] { return g_host.gb8; },
    .detect_16gb = [] { return g_host.gb16; },
    .supported_adapter = [] { return g_host.supported; },
    .ioctl_driver = [] { return g_host.ioctl; },
    .vmware_driver = [] { return g_host.vmware; },
    .inbox_driver = [] { return g_host.inbox; },
    .vport_driver = [] { return g_host.vport; },
};

// Finds a row by its exact, case-sensitive key. An unknown key fails the test, but the first row
// is still returned because the reference must refer to something and ADD_FAILURE does not stop
// the caller.
const MenuControlEntry& row(const char* key) {
  for (const MenuControlEntry& entry : MenuControlList)
    if (std::strcmp(entry.key, key) == 0) return entry;
  ADD_FAILURE() << key;
  return MenuControlList[0];
}

class MenuControlTest : public ::testing::Test {
 protected:
  // The rows, the host table and the two device flags are globals that outlive a test, so each
  // test sets them back before it starts and again when it ends.
  void SetUp() override {
    g_host = Host{};
    zvcli::set_menu_control_host(&kRecorded);
    zvcli::reset_menu_control_list();
    bFoundFcoEDevice = 0;
    bHasAlderDevice = 0;
  }
  void TearDown() override {
    zvcli::set_menu_control_host(nullptr);
    zvcli::reset_menu_control_list();
    bFoundFcoEDevice = 0;
    bHasAlderDevice = 0;
  }
  // Writes the text as the control file and gives back the parser's result. It does not reset the
  // rows, so a test that parses several texts must call reset_menu_control_list between them.
  int parse(const std::string& text) {
    zvtest::write_file(dir_.file("menu.properties"), text);
    return MC_ParseConfigFile(dir_.file("menu.properties").c_str());
  }

 private:
  zvtest::TempDir dir_{"menu"};
};

TEST_F(MenuControlTest, FileLinesSwitchRows) {
  struct Case {
    std::string text;
    const char* key;
    int enabled;
  };
  // The last two cases sit exactly on the line limit. "# " and 253 fillers make 255 characters, as
  // do the 15 of "ENABLE_BEACON=1" and 240 spaces, so ENABLE_USAGE starts in the dropped part and
  // its row stays at 1. 4294967296 is 2 to the power 32, which would wrap to 0 in 32 bits and
  // switch the row off.
  const Case cases[] = {
      {"ENABLE_DIAGNOSTICS=1\n", "ENABLE_DIAGNOSTICS", 1},
      {"enable_diagnostics = 1\n", "ENABLE_DIAGNOSTICS", 1},
      {"ENABLE_STATISTICS 1\n", "ENABLE_STATISTICS", 1},
      {"ENABLE_GENERAL_INFO=0\n", "ENABLE_GENERAL_INFO", 0},
      {"ENABLE_QOS=2\n", "ENABLE_QOS", 0},  // the inbox-less host switched it off: allowed 0
      {"ENABLE_BEACON=7\n", "ENABLE_BEACON", 1},
      // A word that is no number is a bad variable, as 7 is: the row the
      // rules allow, never a number read from a part of it.
      {"ENABLE_BEACON=yes\n", "ENABLE_BEACON", 1},
      {"ENABLE_GENERAL_INFO=0x\n", "ENABLE_GENERAL_INFO", 1},
      {"ENABLE_GENERAL_INFO=4294967296\n", "ENABLE_GENERAL_INFO", 1},
      {"   # ENABLE_SWITCH=1\n\t; ENABLE_SWITCH=1\n\n", "ENABLE_SWITCH", 0},
      {"ENABLE_UTILITIES=1\nENABLE_SWITCH\n", "ENABLE_SWITCH", 1},
      {"ENABLE_SWITCH\n", "ENABLE_SWITCH", 0},
      // A line holds at most 255 characters: the rest of a longer one is
      // dropped, so a commented-out setting at its end stays a comment.
      {"# " + std::string(253, 'x') + " ENABLE_USAGE=0\n", "ENABLE_USAGE", 1},
      {"ENABLE_BEACON=1" + std::string(240, ' ') + "ENABLE_USAGE=0\n", "ENABLE_USAGE", 1},
  };
  for (const Case& c : cases) {
    // Without this reset the 1 left by the first case would let the second pass even if its
    // lower-case key were not recognised.
    zvcli::reset_menu_control_list();
    EXPECT_EQ(parse(c.text), 0) << c.text;
    EXPECT_EQ(row(c.key).enabled, c.enabled) << c.text;
  }
}

// The file asks for rows that the host rules have closed. Such a row must stay at 0 whatever the
// file says, which works only if the rules run first and the file is held to their allowed value.
TEST_F(MenuControlTest, DriverRulesRunBeforeTheFile) {
  g_host.vmware = 1;
  EXPECT_EQ(parse("ENABLE_DRIVER_SETTINGS 1\nENABLE_QOS=2\nENABLE_TARGET_LINK_SPEED=1\n"), 0);
  EXPECT_EQ(row("ENABLE_DRIVER_SETTINGS").enabled, 0);
  EXPECT_EQ(row("ENABLE_DRIVER_SETTINGS").allowed, 0);
  EXPECT_EQ(row("ENABLE_QOS").enabled, 0);
  // No line of the file names this row, so its 1 does not come from the file.
  EXPECT_EQ(row("ENABLE_VIRTUAL").enabled, 1);
  EXPECT_EQ(row("ENABLE_BOOT_DEVICE_SELECTION").allowed, 0);
  // No 4, 8 or 16 Gb adapter: link speed is off for good.
  EXPECT_EQ(row("ENABLE_TARGET_LINK_SPEED").enabled, 0);

  // The same line that had no effect above now switches the row on. The VMware driver is still
  // set, so the 8 Gb adapter makes the difference.
  zvcli::reset_menu_control_list();
  g_host.gb8 = 1;
  EXPECT_EQ(parse("ENABLE_TARGET_LINK_SPEED=1\n"), 0);
  EXPECT_EQ(row("ENABLE_TARGET_LINK_SPEED").enabled, 1);
}

TEST_F(MenuControlTest, EachDriverKindHasItsRules) {
  struct Case {
    Host host;
    const char* key;
    int on;
  };
  // With the VMware driver alone ENABLE_VIRTUAL ends at 1 in the test above. Here the ioctl driver
  // is set as well and the row ends at 0, so the ioctl rules are matched first.
  const Case cases[] = {
      {{.ioctl = 1, .vmware = 1}, "ENABLE_VIRTUAL", 0},  // the first match wins
      {{.ioctl = 1}, "ENABLE_SELECTIVE_LUNS", 0},
      {{.inbox = 1, .vport = 1}, "ENABLE_VIRTUAL", 1},
      {{.inbox = 1}, "ENABLE_VIRTUAL", 0},
      {{.inbox = 1}, "ENABLE_TARGET_PERSISTENT_BINDING", 0},
      {{.vport = 1}, "ENABLE_VIRTUAL", 1},
      {{.supported = 0}, "ENABLE_BOOT_DEVICE_SELECTION", 0},
      {{}, "ENABLE_BOOT_DEVICE_SELECTION", 1},
  };
  for (const Case& c : cases) {
    zvcli::reset_menu_control_list();
    // Assigning the whole host puts every field the case does not name back to its default, so no
    // driver kind carries over from the case before.
    g_host = c.host;
    // The file asks for 1 in each case, so an expected 0 can only come from the host rules.
    EXPECT_EQ(parse(std::string(c.key) + "=1\n"), 0) << c.key;
    EXPECT_EQ(row(c.key).enabled, c.on) << c.key;
  }
}

TEST_F(MenuControlTest, FcoeRowFollowsTheDevicesFound) {
  for (int found : {0, 1}) {
    for (int engine : {0, 1}) {
      zvcli::reset_menu_control_list();
      bFoundFcoEDevice = found;
      bHasAlderDevice = engine;
      // An empty file still counts as a file: the rules run, and no line can hide what they did to
      // the row.
      EXPECT_EQ(parse(""), 0);
      EXPECT_EQ(row("ENABLE_FCOE").enabled, found | engine);
    }
  }
}

TEST_F(MenuControlTest, NoFileAppliesNoRuleAndLeavesFiveRowsOn) {
  // Either setting would close one of the two rows checked at the end if the rules ran, so an
  // allowed of 1 in both shows that a file that can't be opened stops the parser before them.
  g_host.ioctl = 1;
  g_host.supported = 0;
  EXPECT_EQ(MC_ParseConfigFile("/nonexistent/menu.properties"), -1);
  int on = 0;
  for (const MenuControlEntry& entry : MenuControlList) on += entry.enabled;
  // The five offered rows and the empty row in front of them.
  EXPECT_EQ(on, 6);
  EXPECT_EQ(row("ENABLE_BOOT_DEVICE_SELECTION").allowed, 1);
  EXPECT_EQ(row("ENABLE_VIRTUAL").allowed, 1);
}

// A key, a bare word and a value each run past the line limit. The cut value is still far too long
// for a number, so ENABLE_BEACON ends at 1 like any other bad value.
TEST_F(MenuControlTest, OverlongLinesStayBounded) {
  EXPECT_EQ(parse(std::string(1000, 'K') + "=1\n" + std::string(300, '9') + "\nENABLE_BEACON=" +
                  std::string(400, '1') + "\n"),
            0);
  EXPECT_EQ(row("ENABLE_BEACON").enabled, 1);
}

}  // namespace
