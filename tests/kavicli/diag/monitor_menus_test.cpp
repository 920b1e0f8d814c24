// The monitor menus on simulated ports, each a scripted menu run: the DCE
// statistics menus, the statistics and temperature settings menus with
// their dialogs, and the link status menus; what they store, show and
// hand back, and the monitors and resets they start.
#include <cstring>
#include <string>

#include "diag/cna/dcestats.h"
#include "diag/menus/cnastatsmenu.h"
#include "diag/menus/linkmenu.h"
#include "diag/menus/menukit.h"
#include "diag/menus/statsmenu.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/settings.h"
#include "diag/monitor/temperature.h"
#include "diag_menu_hosts.h"

namespace {

using namespace diagtest;
using ::testing::HasSubstr;
using ::testing::Not;

// Compares the alias with its exact case, unlike the store functions, which also take "hi" for HI.
// A missing row gives "?", a text no test here expects, so a mistyped alias fails the comparison
// instead of passing unnoticed.
std::string stat_value(const char* alias) {
  for (const UserStatParamEntry& row : UserHBAStatTable)
    if (std::string(row.alias) == alias) return row.value;
  return "?";
}
// The same lookup on the link status table. It is kept apart from the statistics lookup so that a
// dialog storing into the wrong one of the two tables is noticed.
std::string link_value(const char* alias) {
  for (const UserStatParamEntry& row : UserLinkStatTable)
    if (std::string(row.alias) == alias) return row.value;
  return "?";
}
// Reads the DCE table, where AP is the poll count (0 means auto), SR the sampling rate and DT the
// display type counted from 0.
std::string dce_value(const char* alias) {
  for (const UserStatParamEntry& row : UserDceStatConfig)
    if (std::string(row.alias) == alias) return row.value;
  return "?";
}

// The settings tables are globals that outlive a test, so the fixture puts them back both before
// and after each one. A test may therefore rely on start values such as LO 3 or AP 10 without
// storing them first.
class MonitorMenus : public MenuHost {
 protected:
  void SetUp() override {
    MenuHost::SetUp();
    reset_tables();
  }
  // Monitor runs may leave entries in the global link status, temperature and statistics lists.
  // They are emptied here, before the host's own teardown, so that the next test does not start
  // with devices of this one.
  void TearDown() override {
    reset_tables();
    DeleteAllDevicesInLinkStatusList();
    FreeHBABoardTempList();
    FreeHBAStatisticList();
    MenuHost::TearDown();
  }
  // Three resets because the statistics, link status and DCE settings are separate tables, and
  // resetting one leaves the others as they were. It is static and needs no fixture state;
  // LogFileDialogs also calls it between its cases.
  static void reset_tables() {
    zvmonitor::reset_user_stat_table();
    zvmonitor::reset_link_stat_table();
    zvcna::reset_statistics_settings();
  }
};

TEST(LogFileNames, TheExtensionBecomesCsv) {
  // Only the text after the last dot of the file name is replaced, so "a.b.c" becomes "a.b.csv".
  // "stat." keeps its dot and gets a whole ".csv" added, giving two dots. The monitors' own
  // log_file_name works differently and makes "stat.csv" of the same text.
  struct Case {
    const char* typed;
    const char* name;
  } const cases[] = {
      {"stat.txt", "stat.csv"},
      {"stat", "stat.csv"},
      {"stat.", "stat..csv"},
      {"STAT.CSV", "STAT.csv"},
      {"a.b.c", "a.b.csv"},
      // A dot in a folder name is no extension of the file.
      {"/tmp/run.d/report", "/tmp/run.d/report.csv"},
      {"/tmp/run.d/report.log", "/tmp/run.d/report.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(zvdiagmenu::csv_name(c.typed), c.name) << c.typed;
}

TEST_F(MonitorMenus, DcePollMenu) {
  // A stored 0 means auto polling, which is what puts the "(Current)" mark on entry 1 below.
  AddUserDataForCNAStatistics("AP", "0");
  std::string shown;
  EXPECT_EQ(run("0\n", [] { return StatisticsAutoPollSettingsMenu(); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("Statisctics Poll Menu"));
  EXPECT_THAT(shown, HasSubstr("    1:\tAuto Poll (Current)\n    2:\tManual Poll\n    3:\tReturn to Previous Menu\n"));
  // 2 chooses manual polling, 0 and 257 fall just outside 1-256 and are refused, and 20 is stored.
  // The prompt comes back after each refusal within the same call, so one run needs all four
  // lines.
  EXPECT_EQ(run("2\n0\n257\n20\n", [] { return StatisticsAutoPollSettingsMenu(); }, &shown),
            TCFX_RETURN_TO_CURR_MENU);
  EXPECT_EQ(zvtest::count(shown, "Invalid/Unsupported value!\n"), 2);
  // The value offered in parentheses is the stored one, here the auto mode's 0, although the
  // manual range starts at 1.
  EXPECT_THAT(shown, HasSubstr("Manual Poll iteration [1-256] (0): "));
  EXPECT_THAT(shown, HasSubstr("Successfully updated to manual polling mode.\n"));
  EXPECT_EQ(dce_value("AP"), "20");
  // The stored 20 is not 0, so the mark has moved to the manual entry. Entry 3 returns without
  // changing anything.
  EXPECT_EQ(run("3\n", [] { return StatisticsAutoPollSettingsMenu(); }, &shown), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_THAT(shown, HasSubstr("    1:\tAuto Poll\n    2:\tManual Poll (Current)\n"));
  EXPECT_EQ(run("1\n", [] { return StatisticsAutoPollSettingsMenu(); }, &shown), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_THAT(shown, HasSubstr("Successfully updated auto polling mode.\n"));
  // Choosing auto polling stores 0 over the earlier 20; the mode has no field of its own, only
  // this value.
  EXPECT_EQ(dce_value("AP"), "0");
}

TEST_F(MonitorMenus, DceStatisticsMenu) {
  std::string shown;
  // Without a device there is nothing to start, so the Start entry is left out and the
  // previous-menu entry moves up from 6 to 5. The same typed number therefore means different
  // things with and without a port.
  EXPECT_EQ(run("0\n", [] { return BuildCnaStatisticsConfigMenu(nullptr); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("    4:\tSet Details \n    5:\tReturn to Previous Menu\n"));
  EXPECT_THAT(shown, Not(HasSubstr("Start")));
  SDMDevice* d = listed({});
  ASSERT_NE(d, nullptr);
  // Entry 5 is now Start, and the menu hands back the plain choice number for its caller to act
  // on. The previous-menu entry is turned into a return code instead.
  EXPECT_EQ(run("5\n", [&] { return BuildCnaStatisticsConfigMenu(d); }, &shown), 5);
  EXPECT_THAT(shown, HasSubstr("DCE Statistics Menu"));
  EXPECT_THAT(shown, HasSubstr("    5:\tStart\n    6:\tReturn to Previous Menu\n"));
  EXPECT_EQ(run("6\n", [&] { return BuildCnaStatisticsConfigMenu(d); }), TCFX_RETURN_TO_SECOND_LEVEL_MENU);

  // The loop: settings, the rate (refused out of range), the display type
  // (shown again after a choice), and back.
  EXPECT_EQ(run("1\n\n3\n4\n31\n10\n4\n2\n4\n5\n", [] { return CnaDiagnosticsMenu(nullptr); }, &shown),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_THAT(shown, HasSubstr("DCE Statistics Settings"));
  // One refusal for 4 and one for 31, the values next to the range on either side; the 10 that
  // follows is stored.
  EXPECT_EQ(zvtest::count(shown, "Sampling rate must be from 5 to 30!\n\n"), 2);
  EXPECT_THAT(shown, HasSubstr("Successfully updated Sampling Rate value.\n"));
  EXPECT_EQ(dce_value("SR"), "10");
  EXPECT_THAT(shown, HasSubstr("Details display has been set to Rate Per Seconds\n"));
  EXPECT_THAT(shown, HasSubstr("    2:\tRate (Per Second) (Current)\n"));
  // The type is stored counted from 0 while the menu counts from 1, so entry 2, the rate, is kept
  // as "1".
  EXPECT_EQ(dce_value("DT"), "1");
  // 0 in the poll menu or the display-type menu leaves for the main menu.
  EXPECT_EQ(run("2\n0\n", [] { return CnaDiagnosticsMenu(nullptr); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(run("4\n0\n", [] { return CnaDiagnosticsMenu(nullptr); }), TCFX_RETURN_TO_MAIN_MENU);
}

TEST_F(MonitorMenus, DceStartRunsTheMonitorWithTheMenusSettings) {
  SDMDevice* d = listed({});
  ASSERT_NE(d, nullptr);
  // A lambda without captures can only reach a static here. The separate assignment is needed
  // because a static's initializer runs once per process, so a repeated run of the test would
  // otherwise go on from the old count.
  static int reads = 0;
  reads = 0;
  // Starts from a copy of the present services and replaces one hook, so that everything else the
  // menu host has set up keeps working.
  zvdiag::Services s = zvdiag::services();
  s.xgmac_stats = [](SDMDevice*, void* block, std::uint32_t size) {
    ++reads;
    // The reader's block is cleared over the size passed in and 0 is returned, so the monitor gets
    // a successful read with all counters zero and never sees leftover memory.
    std::memset(block, 0, size);
    return 0;
  };
  zvdiag::set_services(&s);
  std::string shown;
  // Manual polling of three samples, then Start and back.
  EXPECT_EQ(run("2\n2\n3\n5\n\n6\n", [&] { return CnaDiagnosticsMenu(d); }, &shown),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  // The first read, then one a sample.
  EXPECT_EQ(reads, 4);
  // The pause belongs to the monitor run, not to each sample, so three samples still show it once.
  // The empty line after the 5 in the script answers it; without that line the 6 would be read by
  // the pause.
  EXPECT_EQ(zvtest::count(shown, "\n\tPress <Enter> to continue: "), 1);
}

TEST_F(MonitorMenus, TemperatureRestoreDefaultRestoresTheStatisticsRowsToo) {
  // Every row gets a 7, which is none of the defaults, so a row the restore skips would show. The
  // last argument 5 is needed to reach LO and HI, the fourth and fifth rows.
  for (const char* alias : {"AP", "SR", "LF", "LO", "HI"}) AddUserDataForHBAStatistics(alias, "7", 5);
  std::string shown;
  // 2 restores the defaults and stays in the menu, 8 is its previous-menu entry.
  EXPECT_EQ(run("2\n8\n", [] { return HBA_OnChipThermalTemperatureSettings(nullptr); }, &shown),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_THAT(shown, HasSubstr("Temperature Monitor Settings Menu"));
  EXPECT_THAT(shown, HasSubstr("    5:\tLow Alaram\n    6:\tHigh Alaram\n    7:\tLog to File\n"));
  EXPECT_THAT(shown, HasSubstr("Resetting to default settings..., done.\n\n"));
  // These defaults are not the table's start values: SR goes to 5 rather than 20, LO to 30 rather
  // than 3 and HI to 120 rather than 80. The fixture's reset and the menu's restore must not be
  // swapped for each other.
  EXPECT_EQ(stat_value("AP"), "10");
  EXPECT_EQ(stat_value("SR"), "5");
  EXPECT_EQ(stat_value("LF"), "N/A");
  EXPECT_EQ(stat_value("LO"), "30");
  EXPECT_EQ(stat_value("HI"), "120");
}

TEST_F(MonitorMenus, AlarmDialogsCheckTwice) {
  // An entry first meets the range named in the prompt and then a narrower second check, each with
  // its own text. For the low alarm 71 fails the first (0-70), while 6 passes it and is refused by
  // the second. For the high alarm 69 and 151 fail the first (70-150), and 101 and 150 only the
  // second.
  struct Case {
    const char* what;
    int (*dialog)(SDMDevice*);
    const char* typed;
    const char* alias;
    const char* value;
    const char* refusal;  // null: accepted at once
  } const cases[] = {
      {"low 0", LowAlarmTriggerSettings, "0\n", "LO", "0", nullptr},
      {"low 6 passes the dialog only", LowAlarmTriggerSettings, "6\n2\n", "LO", "2", "Invalid/unsupported value!"},
      {"low 71", LowAlarmTriggerSettings, "71\n2\n", "LO", "2", "Low alarm value must be from 0 to 70!\n\n\n"},
      {"high 70", HighAlarmTriggerSettings, "70\n", "HI", "70", nullptr},
      {"high 101 passes the dialog only", HighAlarmTriggerSettings, "101\n90\n", "HI", "90",
       "Invalid/unsupported value!"},
      {"high 150 passes the dialog only", HighAlarmTriggerSettings, "150\n90\n", "HI", "90",
       "Invalid/unsupported value!"},
      {"high 69", HighAlarmTriggerSettings, "69\n90\n", "HI", "90", "High alarm value must be from 70 to 150!\n\n\n"},
      {"high 151", HighAlarmTriggerSettings, "151\n90\n", "HI", "90",
       "High alarm value must be from 70 to 150!\n\n\n"},
      {"rate 4", SamplingRateSettings, "4\n30\n", "SR", "30", "Sampling rate must be from 5 to 30!\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the start values again, so a value stored by the case before cannot
    // make this one pass.
    zvmonitor::reset_user_stat_table();
    std::string shown;
    // A refused value does not end the dialog: it asks again in the same call and still returns 0
    // once a good value comes. That is why the refused cases type a second number, and why that
    // one is expected in the table.
    EXPECT_EQ(run(c.typed, [&] { return c.dialog(nullptr); }, &shown), 0);
    EXPECT_EQ(stat_value(c.alias), c.value);
    // Exactly one refusal shows that only one of the two checks spoke. For a value accepted at
    // once no "!" may appear at all, which covers both refusal texts.
    if (c.refusal != nullptr) EXPECT_EQ(zvtest::count(shown, c.refusal), 1);
    else EXPECT_THAT(shown, Not(HasSubstr("!")));
  }
  std::string shown;
  zvmonitor::reset_user_stat_table();
  // 5 is the neighbour of the refused 6 and is taken without complaint. The whole output is
  // compared, so the prompt, its offered start value 3 and the closing message are fixed to the
  // character.
  run("5\n", [] { return LowAlarmTriggerSettings(nullptr); }, &shown);
  EXPECT_EQ(shown, "Low Alarm Threshold Value (Celsius) [0-70] (3): Successfully updated Low Alarm value.\n");
}

TEST_F(MonitorMenus, PollDialogOfTheSettingsMenus) {
  // Auto mode is stored first so that the manual prompt has the out-of-range 0 to offer.
  AddUserDataForHBAStatistics("AP", "0", 5);
  std::string shown;
  // Enter alone offers the auto mode's 0, which is refused.
  EXPECT_EQ(run("2\n\n5\n", [] { return AutoPollSettings(nullptr); }, &shown), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_THAT(shown, HasSubstr("    1:\tAuto Poll (Current)\n"));
  EXPECT_THAT(shown, HasSubstr("Enter Selection: "));
  // The prompt appears once for the refused Enter and once for the 5 that is stored, with the
  // offer still 0 because nothing had been stored in between.
  EXPECT_EQ(zvtest::count(shown, "Manual Poll iteration [1-256] (0): "), 2);
  EXPECT_EQ(zvtest::count(shown, "Invalid/Unsupported value!\n"), 1);
  EXPECT_EQ(stat_value("AP"), "5");
  // Storing the poll count leaves the alarm rows alone; LO still has its start value.
  EXPECT_EQ(stat_value("LO"), "3");
  // 0 leaves the settings menu for the main menu; the previous-menu entry
  // stays in it.
  EXPECT_EQ(run("3\n0\n", [] { return HBA_Statistic_Configuration(nullptr); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("    2:\tManual Poll (Current)\n"));
  // 3 opens the poll menu and the next 3 leaves it, 9 is no entry, and 6 goes back. The title is
  // expected three times: on entry, after the poll menu and after the refused 9.
  EXPECT_EQ(run("3\n3\n9\n6\n", [] { return HBA_Statistic_Configuration(nullptr); }, &shown),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(zvtest::count(shown, "HBA Statistics Settings Menu"), 3);
  // Printed without a line end.
  EXPECT_THAT(shown, HasSubstr("Error: Invalid selection!\n\t"));
  EXPECT_THAT(shown, Not(HasSubstr("Error: Invalid selection!\n\n")));
}

TEST_F(MonitorMenus, LogFileDialogs) {
  // The length check applies to the finished name, not to the typed one. In the last case 316
  // letters and ".x" make 318 characters, but with ".csv" the name grows to 320, one more than the
  // 319 a value can hold. It is refused whole with 52 and the row stays "N/A".
  struct Case {
    const char* what;
    int (*dialog)(SDMDevice*);
    // A std::string rather than a char pointer, because the overlong names are built at run time
    // and have to live as long as the table.
    std::string typed;
    int rc;
    const char* stored;  // the statistics or the link status table's
    bool link;
  } const cases[] = {
      {"statistics stat.", LogFileSettings, "stat.\n", 0, "stat..csv", false},
      {"statistics STAT.CSV", LogFileSettings, "STAT.CSV\n", 0, "STAT.csv", false},
      {"statistics Enter", LogFileSettings, "\n", TCFX_RETURN_TO_CURR_MENU, "N/A", false},
      {"statistics too long", LogFileSettings, std::string(330, 'n') + "\n", 52, "N/A", false},
      {"link report.txt", LinkStatLogFileSettings, "report.txt\n", 0, "report.csv", true},
      {"link report", LinkStatLogFileSettings, "report\n", 0, "report.csv", true},
      {"link too long", LinkStatLogFileSettings, std::string(316, 'n') + ".x\n", 52, "N/A", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both tables are put back for each case, so an expected "N/A" proves that this dialog stored
    // nothing.
    reset_tables();
    std::string shown;
    EXPECT_EQ(run(c.typed, [&] { return c.dialog(nullptr); }, &shown), c.rc);
    EXPECT_EQ(c.link ? link_value("LF") : stat_value("LF"), c.stored);
    EXPECT_THAT(shown, HasSubstr("Enter a file name or Hit <Enter> to abort: "));
    // The message names the file as stored, after the extension was changed, not as typed:
    // "report" is announced as "report.csv".
    if (c.rc == 0) EXPECT_THAT(shown, HasSubstr(std::string("Statistics will be saved to file '") + c.stored + "'\n"));
    if (c.rc == 52) EXPECT_THAT(shown, HasSubstr("Invalid/unsupported value!\n"));
  }
}

TEST_F(MonitorMenus, TemperatureMonitorMenuRunsTheAllAdapterTable) {
  std::vector<SDMDevice*> ports = listed_ports(2);
  ASSERT_EQ(ports.size(), 2u);
  for (SDMDevice* d : ports) d->DeviceChipProperty.DeviceID = 0x2031;
  zvdiag::Services s = zvdiag::services();
  s.firmware_temperature_read = [](const char*) { return 1; };
  zvdiag::set_services(&s);
  // One manual sample makes the monitor finish by itself, so the script only has to answer the
  // pause behind it.
  AddUserDataForHBAStatistics("AP", "1", 5);
  std::string shown;
  // The second port chosen; the table of every adapter runs once, then the
  // port choice comes back.
  EXPECT_EQ(run("2\n\n0\n", [] { return HBA_DisplayOnChipThermalTemperatureInfo(nullptr); }, &shown),
            TCFX_RETURN_TO_MAIN_MENU);
  // The port choice is shown once before the monitor and once after it, and the 0 at the end of
  // the script answers the second one.
  EXPECT_EQ(zvtest::count(shown, "Temperature Monitor Menu"), 2);
  EXPECT_EQ(zvtest::count(shown, "HBA Board Thermal Temperature"), 1);
  EXPECT_THAT(shown, HasSubstr("SN-MENU"));
  EXPECT_EQ(zvtest::count(shown, "\n\tPress <Enter> to continue: "), 1);
  // The previous-menu entry follows the listed ports, so with two ports it is 3. Listing another
  // port would shift it.
  EXPECT_EQ(run("3\n", [] { return HBA_DisplayOnChipThermalTemperatureInfo(nullptr); }), TCFX_RETURN_TO_PREV_MENU);
}

TEST_F(MonitorMenus, ResetAllGoesOnPastARefusingPort) {
  std::vector<SDMDevice*> ports = listed_ports(3);
  ASSERT_EQ(ports.size(), 3u);
  // The first reset is answered busy, the others normally.
  zvsim::Faults::set(zvsim::Channel::fc, 61, {.busy = 1});
  std::string shown;
  // No device is passed in: the function walks the port list itself. The single Enter is for the
  // one pause after all ports are done.
  EXPECT_EQ(run("\n", [] { return HBA_RESET_STATISTICS_AllHBAs(nullptr); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  // Three calls for three ports mean that the busy one is neither tried again nor allowed to end
  // the loop.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 61), 3u);
  EXPECT_EQ(zvtest::count(shown, "Unable to reset statistics data on HBA "), 1);
  // The message carries the port's DeviceNumber, which identifies the refused port as the first in
  // the list, the one that met the fault.
  EXPECT_THAT(shown, HasSubstr("Unable to reset statistics data on HBA " + std::to_string(ports[0]->DeviceNumber) + "!\n"));
  EXPECT_EQ(zvtest::count(shown, "Reset statistics complete on HBA "), 2);
  EXPECT_THAT(shown, HasSubstr("\n\tPress <Enter> to continue: "));

  // The link status reset uses its own command, 63 where the statistics reset uses 61, so it needs
  // a fault of its own and has a separate call count.
  zvsim::Faults::set(zvsim::Channel::fc, 63, {.busy = 1});
  EXPECT_EQ(run("\n", [] { return ResetLinkStatusOfAllHBAs(nullptr); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 63), 3u);
  EXPECT_EQ(zvtest::count(shown, "Unable to reset fw counters of this HBA"), 1);
  EXPECT_EQ(zvtest::count(shown, "have been reset successfully"), 2);
  EXPECT_EQ(zvtest::count(shown, "Unable to reset statistics data on HBA "), 1);
}

// Without a listed port both resets of every port say so and come back
// without the Enter pause.
TEST_F(MonitorMenus, ResetAllWithoutPortsSaysSo) {
  for (int (*reset_all)(SDMDevice*) : {HBA_RESET_STATISTICS_AllHBAs, ResetLinkStatusOfAllHBAs}) {
    std::string shown;
    EXPECT_EQ(run("", [&] { return reset_all(nullptr); }, &shown), TCFX_RETURN_TO_PREV_MENU);
    EXPECT_EQ(shown, "No compatible HBA found in current host!\n");
  }
}

TEST_F(MonitorMenus, ResetChosenPorts) {
  std::vector<SDMDevice*> ports = listed_ports(3);
  ASSERT_EQ(ports.size(), 3u);
  std::string shown;
  // "1,3" picks two of the three ports in one entry. Each chosen port has its own pause, so the
  // script needs two empty lines after the choice.
  EXPECT_EQ(run("1,3\n\n\n", [] { return HBA_RESET_STATISTICS_SelectHBA(nullptr); }, &shown), 0);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 61), 2u);
  EXPECT_EQ(zvtest::count(shown, "\n\tPress <Enter> to continue: "), 2);
  // With three ports numbered 1 to 3, the previous-menu entry is 4, and 0 always leads to the main
  // menu, as the next call shows.
  EXPECT_EQ(run("4\n", [] { return HBA_RESET_STATISTICS_SelectHBA(nullptr); }), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_EQ(run("0\n", [] { return HBA_RESET_STATISTICS_SelectHBA(nullptr); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(run("2\n\n", [] { return ResetLinkStatusSpecificHBA(nullptr); }, &shown), 0);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 63), 1u);
  EXPECT_EQ(run("4\n", [] { return ResetLinkStatusSpecificHBA(nullptr); }), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  // Through the reset menu: its previous-menu entry leaves it.
  EXPECT_EQ(run("2\n\n3\n", [] { return Reset_Link_Status_Menu_Display(); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_THAT(shown, HasSubstr("HBA Reset Link Status Menu"));
  // The count runs on through the whole test: one call from the single port above and three from
  // entry 2 of this menu, which resets every listed port, make 4.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 63), 4u);
  EXPECT_EQ(run("0\n", [] { return HBA_RESET_STATISTICS_MENU_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
}

TEST_F(MonitorMenus, AnFcoePortCannotBeChosenForLinkStatus) {
  std::vector<SDMDevice*> ports = listed_ports(2);
  ASSERT_EQ(ports.size(), 2u);
  // This interface type makes the port an FCoE one. The menu still lists it but gives it no
  // number, so the numbering of the choices no longer matches the positions in the port list.
  ports[0]->DeviceNodeProperty.InterfaceType = 4;
  std::string shown;
  // One numbered port: 2 is the previous-menu entry, no monitor runs.
  EXPECT_EQ(run("2\n", [] { return View_Link_Status_SelectHBA(nullptr); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_THAT(shown, HasSubstr("FCoE Engine"));
  EXPECT_THAT(shown, HasSubstr("Link Status Menu"));
  // Command 37 is what the link status monitor sends in the test below, so a count of 0 shows that
  // the 2 was not taken for the second port.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 37), 0u);
}

TEST_F(MonitorMenus, LinkStatusMonitorFromTheMenu) {
  std::vector<SDMDevice*> ports = listed_ports(1);
  ASSERT_EQ(ports.size(), 1u);
  // A single manual sample, so that the monitor ends without a key and the next script line goes
  // to the pause.
  AddUserDataForLinkStatus("AP", "1");
  std::string shown;
  // Show Link Status, port 1, the monitor, Enter, then 0 twice.
  EXPECT_EQ(run("2\n1\n\n0\n", [] { return Link_Status_Menu_Display(); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  // Only asks that the monitor reached the port at all; how many commands one sample takes is left
  // open.
  EXPECT_GT(zvsim::Faults::calls(zvsim::Channel::fc, 37), 0u);
  EXPECT_EQ(zvtest::count(shown, "\n\tPress <Enter> to continue: "), 1);
  EXPECT_EQ(run("3\n", [] { return Link_Status_Menu_Display(); }), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
}

TEST_F(MonitorMenus, LinkSettingsMenu) {
  std::string shown;
  EXPECT_EQ(run("0\n", [] { return Link_Status_Configuration(nullptr); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_THAT(shown, HasSubstr("Link Status Settings Menu"));
  // No entry offers the main menu, yet the 0 typed above is accepted and leads there.
  EXPECT_THAT(shown, Not(HasSubstr("Return to Main Menu")));
  EXPECT_EQ(run("6\n", [] { return Link_Status_Configuration(nullptr); }), TCFX_RETURN_TO_PREV_MENU);
  // The rate, the poll mode, the defaults and the settings view stay in
  // the menu; 0 in the poll menu leaves it.
  EXPECT_EQ(run("4\n4\n31\n30\n3\n2\n300\n12\n1\n\n3\n0\n", [] { return Link_Status_Configuration(nullptr); },
                &shown),
            TCFX_RETURN_TO_MAIN_MENU);
  // Entry 4 asks for the rate and refuses 4 and 31 before taking 30. Entry 3 then opens the poll
  // menu, where 2 chooses manual, 300 is refused and 12 is stored.
  EXPECT_EQ(zvtest::count(shown, "Sampling rate must be from 5 to 30!\n\n\n"), 2);
  EXPECT_EQ(zvtest::count(shown, "Invalid/Unsupported value!\n"), 1);
  EXPECT_THAT(shown, HasSubstr("Link Status Poll Menu"));
  EXPECT_THAT(shown, HasSubstr("    1:\tAuto Poll\n    2:\tManual Poll (Current)\n"));
  // The offered 10 is the link status table's own start value; it is shown again unchanged after
  // the 300 is refused.
  EXPECT_THAT(shown, HasSubstr("Manual Poll iteration [1-256] (10): "));
  EXPECT_EQ(link_value("SR"), "30");
  EXPECT_EQ(link_value("AP"), "12");
  EXPECT_THAT(shown, HasSubstr("\n\tPress <Enter> to continue: "));
  // 2 restores the defaults, 7 is one past the last entry and is refused, and 6 goes back. The two
  // checks at the end see 30 return to 5 and 12 return to 10.
  EXPECT_EQ(run("2\n7\n6\n", [] { return Link_Status_Configuration(nullptr); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_THAT(shown, HasSubstr("Resetting to default settings..., done.\n\n"));
  EXPECT_THAT(shown, HasSubstr("Error: Invalid selection!\n\t"));
  EXPECT_EQ(link_value("SR"), "5");
  EXPECT_EQ(link_value("AP"), "10");
}

TEST_F(MonitorMenus, LinkSettingsTakeThreeDigitChoicesAndFiveDigitValues) {
  // Leading zeros count as typed characters but not towards the value: "006" is entry 6 and
  // "00256" is 256. An input field shorter than three or five characters would cut these and pick
  // another entry or value.
  struct Case {
    const char* typed;
    const char* alias;  // the setting stored
    const char* value;
    const char* shown;
  } const cases[] = {
      {"001\n\n006\n", "AP", "10", "\n\tPress <Enter> to continue: "},
      {"003\n002\n00256\n006\n", "AP", "256", "Successfully updated to manual polling mode.\n"},
      {"004\n00030\n006\n", "SR", "30", "Successfully updated Sampling Rate value.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    reset_tables();
    std::string shown;
    // Each script ends with "006", so reaching the previous-menu code also shows that no line was
    // left over or read by the wrong prompt.
    EXPECT_EQ(run(c.typed, [] { return Link_Status_Configuration(nullptr); }, &shown), TCFX_RETURN_TO_PREV_MENU);
    EXPECT_THAT(shown, HasSubstr(c.shown));
    EXPECT_THAT(shown, Not(HasSubstr("Error: Invalid selection!")));
    EXPECT_THAT(shown, Not(HasSubstr("Invalid/Unsupported value!")));
    // The first case only views the settings, so AP is expected to keep its start value 10.
    EXPECT_EQ(link_value(c.alias), c.value);
  }
}

TEST_F(MonitorMenus, StatisticsMenuLeadsToItsSettingsAndMonitor) {
  ASSERT_EQ(listed_ports(1).size(), 1u);
  HBA_STATISTICS_MENU_Init();
  // One sample only, for the same reason as in the other monitor runs: the monitor must end by
  // itself for the script to go on.
  AddUserDataForHBAStatistics("AP", "1", 5);
  std::string shown;
  // Configuration and back (-5 stays), Show HBA Statistics with port 1, then
  // the previous-menu entry.
  EXPECT_EQ(run("1\n1\n\n6\n2\n1\n\n2\n3\n", [] { return HBA_STATISTICS_MENU_Display(); }, &shown),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_THAT(shown, HasSubstr("Monitoring Settings"));
  // The top menu is drawn on entry, after the settings menu and after the port choice is left with
  // 2, the previous-menu entry behind the one port.
  EXPECT_EQ(zvtest::count(shown, "HBA Statistics Menu"), 3);
  // The four leading blanks tell the port choice's title from "HBA Statistics Menu", which has a
  // single blank before the same words. It is drawn before and after the monitor run.
  EXPECT_EQ(zvtest::count(shown, "    Statistics Menu"), 2);
  // One pause follows the settings view and one the monitor, matching the two empty lines in the
  // script.
  EXPECT_EQ(zvtest::count(shown, "\n\tPress <Enter> to continue: "), 2);
  EXPECT_GT(zvsim::Faults::calls(zvsim::Channel::fc, 37), 0u);
}

}  // namespace
