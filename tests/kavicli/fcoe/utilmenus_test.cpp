// The FCoE Utilities Menu and the Stats Menu: the entries the preference
// keys add, the counters each submenu entry asks the engine for, and the
// confirmations that start nothing when refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "command_fixture.h"
#include "fcmodel/list/adapterlist.h"
#include "core/prefs.h"
#include "fcoe/menukit.h"
#include "fcoe/utilmenus.h"
#include "menus/buildmenu.h"
#include "scripted_console.h"

namespace {

using namespace fcoetest;
using ::testing::HasSubstr;
using ::testing::Not;

using Request = std::pair<std::uint32_t, std::uint32_t>;

// Feeds scripted key presses to the FCoE utility, stats, logs, reset and firmware dialogues and
// compares the returned code, the screen text and the requests that reached the engine. The base
// fixture supplies port_ and engine_; preferences() decides which optional entries a menu offers.
// Two pieces of state outlive a single call: the adapter list, filled by supported() and emptied
// in TearDown, and the static pair reads_ and saved_, which read_while_saved uses to change the
// preferences in the middle of a build. A console must be in place before the dialogue it answers
// is called.
class UtilityMenus : public EngineCommandTest {
 protected:
  // The adapter list is not a member of the fixture, so an entry added by supported() would still
  // be listed in the next test if it were not removed here.
  void TearDown() override {
    RemoveAllAdaptersFromAdapterList();
    EngineCommandTest::TearDown();
  }
  // Saves the preferences the test names before the second key is read.
  static int read_while_saved(const char* key, int mode) {
    // The first read after reads_ is reset sees the old file, and the second and later ones see
    // saved_. The counter equals 2 only once, so the file is installed a single time.
    if (++reads_ == 2) install_file("tfcli.properties", saved_);
    return TCLIPreferenceGetKeyValue(key, mode);
  }
  // Static because the hook is set as a plain function and has no fixture to work on. A test must
  // set it back to 0 before a build, otherwise the count is already past 2 and the file is not
  // installed.
  static inline int reads_ = 0;
  static inline std::string saved_;
  void supported() {
    AdapterEntry* e = CreateNewAdapter();
    // Entry and port get the same first WWPN byte. Without such an entry in the list, the firmware
    // menu answers that the option is not supported, as the end of
    // RefusedConfirmationsStartNothing shows.
    e->WWPN[0] = port_.DevicePortProperty.WWN[0] = 0x21;
    e->EnableStatus = 1;
    AddAdapterToAdapterList(e);
  }
};

TEST_F(UtilityMenus, TheKeysAddTheirEntriesInTheirOrder) {
  struct Case {
    const char* keys;
    const char* listed;
    const char* typed;
    // The code belongs to the entry and not to its position: typing 4 gives 4 when that row is the
    // engine reset and 5 when it is Diagnostics. The closing entry gives -8 and typing 0 gives -3.
    int result;
    // Counts item 0 as well, which has no row of its own: four listed rows make 5, and six rows
    // make 7.
    int count;
  } cases[] = {
      {"", "    1:\tUpdate Firmware\n    2:\tStats\n    3:\tLogs\n    4:\tReturn to Previous Menu\n", "4\n", -8, 5},
      {"node.alder.logs.panic.enable=1\nnode.alder.reset.fcoe.enable=1\n",
       "    3:\tLogs\n    4:\tReset FCoE Engine\n    5:\tPanic Log\n    6:\tReturn to Previous Menu\n", "5\n", 6, 7},
      {"node.alder.logs.panic.enable=1\nnode.alder.reset.fcoe.enable=1\n", "    4:\tReset FCoE Engine\n", "4\n", 4, 7},
      {"node.alder.diag.memory.enable=1\n", "    4:\tDiagnostics\n    5:\tReturn to Previous Menu\n", "4\n", 5, 6},
      {"node.alder.diag.memory.enable=1\n", "Error: Invalid selection!", "6\n-1\n2\n", 2, 6},
      {"", "    1:\tUpdate Firmware\n", "0\n", -3, 5},
  };
  // In the row typing 6, -1 and 2, the menu has numbers 0 to 5, so 6 is one too high and -1 one
  // too low. Both are refused and the prompt goes on to take the 2.
  for (const Case& c : cases) {
    preferences(c.keys);
    zvtest::ScriptedConsole console(c.typed);
    int count = 0;
    int size = 0;
    EXPECT_EQ(BuildAlderUtilityMenu(&port_, &count, &size), c.result) << c.keys << c.typed;
    EXPECT_EQ(count, c.count) << c.keys;
    // The size starts at 0, so a negative result must leave it untouched, while a positive one
    // must set it to the item count.
    EXPECT_EQ(size, c.result > 0 ? c.count : 0) << "only an action sets the size";
    const std::string shown = console.output();
    EXPECT_THAT(shown, HasSubstr("FCoE Utilities Menu"));
    EXPECT_THAT(shown, HasSubstr(c.listed)) << c.keys;
  }
}

// Another command line saves preferences while a menu is built: the menu
// reads each key once and holds what that read found, its array sized for it.

TEST_F(UtilityMenus, APreferenceSwitchedOnWhileTheMenuIsBuilt) {
  struct Case {
    const char* keys;
    // The utility menu is wrapped in a lambda to fit this signature. It passes null for the count
    // and the size, so both outputs have to be optional.
    int (*build)(SDMDevice*);
    const char* typed;
    // One saved key is missing from each list: the reset entry in the first case and the ASIC
    // entry in the second. Those keys were read before the save and stay off, while the later
    // reads find theirs switched on.
    const char* listed;
  } cases[] = {
      {"node.alder.reset.fcoe.enable=1\nnode.alder.diag.memory.enable=1\nnode.alder.logs.panic.enable=1\n",
       [](SDMDevice* d) { return BuildAlderUtilityMenu(d, nullptr, nullptr); }, "6\n",
       "    3:\tLogs\n    4:\tDiagnostics\n    5:\tPanic Log\n    6:\tReturn to Previous Menu\n"},
      {"node.alder.mon.asic.enable=1\nnode.alder.mon.cpu.enable=1\nnode.alder.mon.ethernet.enable=1\n"
       "node.alder.mon.fc.enable=1\nnode.alder.mon.nsl.enable=1\n",
       BuildAlderMonitoringMenu, "5\n",
       "    1:\tCPU Stats\n    2:\tEthernet Stats\n    3:\tFC Stats\n    4:\tNetwork Interface Stats\n"
       "    5:\tReturn to Previous Menu\n"},
  };
  for (const Case& c : cases) {
    // The order matters: an empty file first, then the counter and the text to save, and the hook
    // last, so that no earlier read is counted.
    preferences("");
    reads_ = 0;
    saved_ = c.keys;
    const zvfcoe::PreferenceRead before = zvfcoe::set_preference_read(read_while_saved);
    zvtest::ScriptedConsole console(c.typed);
    c.build(&port_);
    // The former reader goes back before the check, so the next round's preferences and the
    // following tests do not pass through the hook.
    zvfcoe::set_preference_read(before);
    EXPECT_THAT(console.output(), HasSubstr(c.listed)) << c.keys;
  }
}

TEST_F(UtilityMenus, TheStatsMenuIsEmptyWithoutKeys) {
  zvtest::ScriptedConsole console("1\n");
  // With no optional entry the closing one moves up to number 1, so typing 1 goes back.
  EXPECT_EQ(BuildAlderMonitoringMenu(&port_), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  const std::string shown = console.output();
  EXPECT_THAT(shown, HasSubstr("Stats Menu"));
  EXPECT_THAT(shown, HasSubstr("    1:\tReturn to Previous Menu\n"));
  EXPECT_THAT(shown, Not(HasSubstr("    2:\t")));
}

TEST_F(UtilityMenus, EachSubmenuEntryAsksForItsCounters) {
  // All five keys on give the Stats Menu the numbers 1 to 5, with the way back at 6. The scripts
  // below depend on this numbering.
  preferences(
      "node.alder.mon.asic.enable=1\nnode.alder.mon.cpu.enable=1\nnode.alder.mon.ethernet.enable=1\n"
      "node.alder.mon.fc.enable=1\nnode.alder.mon.nsl.enable=1\n");
  struct Case {
    // For example, "3" opens the Ethernet submenu, 1, 3, 2 and 4 each pick an entry and are
    // followed by an empty line, 5 goes back to the Stats Menu and 0 leaves it.
    const char* typed;  // in the Stats Menu, ending with 0
    // Compared as a whole and in order, so an extra, missing or swapped request fails the case.
    // Four choices in the Ethernet submenu leave just two requests.
    std::vector<Request> asked;
  } cases[] = {
      // The port 1 entries ask nothing of this one-port adapter: their
      // counters live on the adapter's second port.
      {"3\n1\n\n3\n\n2\n\n4\n\n5\n0\n", {{INFO_DATA_TYPE_PORT_STATISTICS, 0}, {INFO_DATA_TYPE_LIF_STATISTICS, 0}}},
      {"4\n1\n\n3\n\n2\n\n4\n\n5\n0\n", {{INFO_DATA_TYPE_PORT_STATISTICS, 4}, {INFO_DATA_TYPE_LIF_STATISTICS, 2}}},
      {"5\n1\n\n2\n\n3\n0\n", {{INFO_DATA_TYPE_PORT_STATISTICS, 2}}},
      {"1\n\n2\n\n0\n", {{INFO_DATA_TYPE_ASIC_STATISTICS, 0}, {INFO_DATA_TYPE_LIF_STATISTICS, 6}}},
      {"3\n0\n", {}},  // item 0 of a submenu leaves the dialogue
  };
  for (const Case& c : cases) {
    // The engine object serves all the cases of this test, so its log must start empty for each.
    engine_.info_log.clear();
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(AlderMonitoringMenu(&port_), TCFX_RETURN_TO_MAIN_MENU) << c.typed;
    EXPECT_EQ(engine_.info_log, c.asked) << c.typed;
  }
  // 3 opens the Ethernet submenu, where 6 is beyond its last number and is refused; 5 returns to
  // the Stats Menu, and there 6 is the way back.
  zvtest::ScriptedConsole console("3\n6\n5\n6\n");
  EXPECT_EQ(AlderMonitoringMenu(&port_), TCFX_RETURN_TO_SECOND_LEVEL_MENU) << "back twice";
  const std::string shown = console.output();
  EXPECT_THAT(shown, HasSubstr("Ethernet Stats Menu"));
  EXPECT_THAT(shown, HasSubstr("Error: Invalid selection!"));
}

TEST_F(UtilityMenus, RefusedConfirmationsStartNothing) {
  supported();
  {
    // Typing 2 declines and 1 accepts. A declined reset returns 0, unlike the firmware menu, which
    // returns the code for the previous menu.
    zvtest::ScriptedConsole console("2\n");
    EXPECT_EQ(AlderResetChipMenu(&port_), 0);
    EXPECT_THAT(console.output(), HasSubstr("The FCoE Engine FW Update/Reset operations requires"));
    EXPECT_THAT(console.output(), HasSubstr("Command aborted by user!\n"));
  }
  {
    zvtest::ScriptedConsole console("2\n");
    EXPECT_EQ(AlderFirmwareUpdateMenu(&port_), TCFX_RETURN_TO_PREV_MENU);
    EXPECT_THAT(console.output(), HasSubstr("Command aborted by user!\n"));
  }
  {
    // The 1 accepts the warning and the empty line answers the file name prompt. This later way
    // out has a different code from a refusal.
    zvtest::ScriptedConsole console("1\n\n");
    EXPECT_EQ(AlderFirmwareUpdateMenu(&port_), TCFX_RETURN_TO_SECOND_LEVEL_MENU) << "an empty file name";
    EXPECT_THAT(console.output(), HasSubstr("Enter a file name or Hit <Enter> to abort: "));
  }
  // The total over the three dialogues above, including the one whose warning was accepted.
  EXPECT_EQ(engine_.calls, 0);
  EXPECT_EQ(AlderResetChipMenu(nullptr), 0);

  // With the list empty the same port is no longer supported, and the menu ends with a message in
  // place of the confirmation.
  RemoveAllAdaptersFromAdapterList();
  zvtest::ScriptedConsole console("\n");
  EXPECT_EQ(AlderFirmwareUpdateMenu(&port_), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_THAT(console.output(), HasSubstr("Option is not supported with selected adapter (2 - ZV8152)!\n"));
}

TEST_F(UtilityMenus, TheLogsMenuNeedsTheEnginesLayout) {
  // The failing engine makes the menu go back without a scripted console. The return code equals
  // the one below, so only the heading checked there shows that a menu was displayed.
  engine_.fail = 0x20000066;
  EXPECT_EQ(AlderLogsMenu(&port_), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  engine_.fail = 0;
  zvtest::ScriptedConsole console("1\n");
  EXPECT_EQ(AlderLogsMenu(&port_), TCFX_RETURN_TO_SECOND_LEVEL_MENU) << "no visible log: back";
  EXPECT_THAT(console.output(), HasSubstr("Logs Menu"));
}

}  // namespace
