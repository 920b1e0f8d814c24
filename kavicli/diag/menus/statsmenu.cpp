// The statistics and temperature settings menus (see statsmenu.h).
#include "diag/menus/statsmenu.h"

#include <cstdio>

#include "cli/diagoptions.h"
#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "diag/menus/menukit.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/settings.h"
#include "diag/monitor/temperature.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"

namespace {

using zvdiagmenu::pause_for_enter;

// Handed to poll_setting as its unit argument and used nowhere else in these menus.
constexpr const char* kUnit = "common/src/statsmenu.c";
constexpr int kRows = 5;  // the monitor settings table: every row is written

// The temperature settings menu's constant table; each display copies it.
const MenuItem kThermalItems[9] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Current Settings", ViewCurrentThermalTempSettings, 0},
    {"Restore Default", ResetDefaultStatSettings, 0},
    {"Auto Poll", AutoPollSettings, 0},
    {"Set Rate", SamplingRateSettings, 0},
    {"Low Alaram", LowAlarmTriggerSettings, 0},
    {"High Alaram", HighAlarmTriggerSettings, 0},
    {"Log to File", LogFileSettings, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// Fits NumberSetting::current. The buffer has the size of a settings field because
// GetStatisticsUserConfig writes the setting's text into it; the text is dropped and the call's
// int result is what the dialogs show.
int current(const char* alias) {
  char value[sizeof UserHBAStatTable[0].value] = {};
  return GetStatisticsUserConfig(alias, value);
}

// The settings menu loop of both settings menus: each item runs its handler.
int settings_loop(MenuInfo* menu) {
  // TCFX_GetMenuUserInput reads the choice and HandleStatsMenuSelection runs it with a null
  // device, so handlers reached from a settings menu must not rely on their SDMDevice argument.
  // Answers other than -3 and -5 keep the menu up, which is why the dialogs can return 0 or a
  // printed length.
  return zvdiagmenu::settings_loop(menu, TCFX_GetMenuUserInput,
                                   [](MenuInfo* m, int index) { return HandleStatsMenuSelection(m, index, nullptr); });
}

// Gives AddUserDataForHBAStatistics the two-argument shape that NumberSetting and log_file_setting
// expect, with the row count fixed at kRows.
void store(const char* alias, const char* value) { AddUserDataForHBAStatistics(alias, value, kRows); }

// One of the number dialogs: its own range, then the option check.
zvdiagmenu::NumberSetting number_dialog(const char* prompt, int low, int high, const char* outside, const char* alias,
                                        int (*check)(const char*, const char*, char*), const char* done) {
  // The initializer is positional, so it must follow the field order of NumberSetting: 6 is the
  // most characters read, true sends the check's message through the console printer, and the
  // final 0 is the result once stored, which brings the settings menu back.
  return {prompt, low, high, 6, outside, alias, current, check, true, store, done, 0};
}

// These two wrappers give the monitor entry points the one signature monitor_choice takes.
int start_statistics(SDMDevice* device) { return CreateThreadForHBAStatistics(device); }
// The temperature monitor reads every adapter, whichever port was chosen.
int start_temperatures(SDMDevice*) { return CreateThreadForHBAGetBoardTemp(); }

}  // namespace

extern "C" {

// The choice typed is an index into this array, so the order of entries is the numbering the user
// sees. The count given to MENU_Init is a separate literal 4 and must change with the array.
MenuItem HBA_HBASTATISTICS_MenuContents[4] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Configuration", HBA_Statistic_Configuration, 0},
    {"Show HBA Statistics", HBA_VIEW_STATISTICS_SelectHBA, 0},
    {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 0},
};

// The last entry goes back one menu, unlike that of the statistics menu above, which goes to the
// second level; the matching display call has to wait for the same code.
MenuItem HBA_RESET_STATISTICS_MenuContents[4] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Select an HBA Port", HBA_RESET_STATISTICS_SelectHBA, 0},
    {"Select All HBA Ports", HBA_RESET_STATISTICS_AllHBAs, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// Restore Default, Auto Poll, Set Rate and Log to File use the same handlers as the temperature
// table, so a change made in either settings menu shows in both.
MenuItem HBA_STATISTICS_CONFIG_MenuContents[7] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Current Settings", ViewCurrentStatSettings, 0},
    {"Restore Default", ResetDefaultStatSettings, 0},
    {"Auto Poll", AutoPollSettings, 0},
    {"Set Rate", SamplingRateSettings, 0},
    {"Log to File", LogFileSettings, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// The null items pointer doubles as the "not set up yet" mark that the display functions test.
MenuInfo MENU_HBAStatistics = {0, nullptr, nullptr};
MenuInfo MENU_HBAResetStatistics = {0, nullptr, nullptr};
MenuInfo MENU_HbaStatisticsConfigure = {0, nullptr, nullptr};

// Sets up both menus in one go; the answer is that of the second MENU_Init only.
int HBA_STATISTICS_MENU_Init(void) {
  MENU_Init(&MENU_HBAStatistics, 4, "HBA Statistics Menu", HBA_HBASTATISTICS_MenuContents);
  return MENU_Init(&MENU_HBAResetStatistics, 4, "HBA Reset Statistics Menu", HBA_RESET_STATISTICS_MenuContents);
}

int HBA_STATISTICS_MENU_Display(void) {
  // Shown before any set-up, the menu would have nothing to offer.
  if (MENU_HBAStatistics.items == nullptr) HBA_STATISTICS_MENU_Init();
  // The two codes are the ones the first and last entries of the menu answer with. Any other
  // answer, such as one from a monitor run, shows the menu again.
  const int rc =
      zvdiagmenu::display_until(&MENU_HBAStatistics, TCFX_RETURN_TO_MAIN_MENU, TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  return rc;
}

int HBA_RESET_STATISTICS_MENU_Display(void) {
  // The shared set-up also fills the statistics menu, so whichever menu is displayed first
  // prepares both.
  if (MENU_HBAResetStatistics.items == nullptr) HBA_STATISTICS_MENU_Init();
  return zvdiagmenu::display_until(&MENU_HBAResetStatistics, TCFX_RETURN_TO_MAIN_MENU, TCFX_RETURN_TO_PREV_MENU);
}

int HBA_Statistic_Configuration(SDMDevice*) {
  // Set up again on each entry, so no test for a null items pointer is needed here.
  MENU_Init(&MENU_HbaStatisticsConfigure, 7, "HBA Statistics Settings Menu", HBA_STATISTICS_CONFIG_MenuContents);
  return settings_loop(&MENU_HbaStatisticsConfigure);
}

// Works on a stack copy of the constant table. The copy and the menu last only until settings_loop
// returns, so no handler may keep a pointer to them.
int HBA_OnChipThermalTemperatureSettings(SDMDevice*) {
  MenuItem items[9];
  for (int i = 0; i < 9; ++i) items[i] = kThermalItems[i];
  MenuInfo menu{};
  MENU_Init(&menu, 9, "Temperature Monitor Settings Menu", items);
  return settings_loop(&menu);
}

// Valid indexes run from 0 to count - 1: with the 7 configuration entries, 6 runs the last one and
// 7 gives TCFX_FAILURE. An entry without a handler fails the same way instead of being called
// through null.
int HandleStatsMenuSelection(MenuInfo* menu, int index, SDMDevice* device) {
  if (menu == nullptr || index < 0 || index >= menu->count) return TCFX_FAILURE;
  const MenuHandler handler = menu->items[index].handler;
  return handler != nullptr ? handler(device) : TCFX_FAILURE;
}

int HBA_VIEW_STATISTICS_SelectHBA(SDMDevice*) {
  return zvdiagmenu::monitor_choice("Statistics Menu", 11, 0, start_statistics);
}

int HBA_DisplayOnChipThermalTemperatureInfo(SDMDevice*) {
  return zvdiagmenu::monitor_choice("Temperature Monitor Menu", 21, 1, start_temperatures);
}

int HBA_RESET_STATISTICS_SelectHBA(SDMDevice*) { return zvdiagmenu::for_chosen_ports(StartResetHBAStatistics); }

// With false for empty_by_count, a device count of zero does not by itself make the list count as
// empty.
int HBA_RESET_STATISTICS_AllHBAs(SDMDevice*) { return zvdiagmenu::for_all_ports(StartResetHBAStatistics, false); }

// The pause keeps the settings on screen until Enter; the 0 then brings the settings menu back,
// since only -3 and -5 leave it.
int ViewCurrentStatSettings(SDMDevice*) {
  PrintUserDataForHBAStatistics();
  pause_for_enter();
  return 0;
}

int ViewCurrentThermalTempSettings(SDMDevice*) {
  PrintUserDataForThermalTempSettings();
  pause_for_enter();
  return 0;
}

int ResetDefaultStatSettings(SDMDevice*) {
  ResetDefaultUserStatSettings();
  // The answer is the number of characters printed, 41 here, which is neither leaving code, so the
  // settings menu comes back.
  return std::printf("%s\n\n", "Resetting to default settings..., done.");
}

int AutoPollSettings(SDMDevice*) {
  // Being static is harmless to the shown value: the structure holds the function current, not a
  // value read once. The range starts at 1 because a stored "0" means auto polling.
  static const zvdiagmenu::NumberSetting kManual = {"Manual Poll iteration [1-256]",
                                                    1,
                                                    256,
                                                    6,
                                                    "Invalid/Unsupported value!\n",
                                                    "AP",
                                                    current,
                                                    ParseHBAStatisticsParameters,
                                                    false,
                                                    store,
                                                    "Successfully updated to manual polling mode.\n",
                                                    TCFX_RETURN_TO_CURR_MENU};
  // The mode is read afresh on each call; 0 marks Auto Poll.
  return zvdiagmenu::poll_setting(kUnit, "Statisctics Poll Menu", current("AP"), false, kManual);
}

int SamplingRateSettings(SDMDevice*) {
  // The range is tested before the parser sees the value: 4 prints the range message and asks
  // again, while 5 goes on to ParseHBAStatisticsParameters.
  static const auto kRate =
      number_dialog("Sampling Rate (Seconds) [5-30]", 5, 30, "Sampling rate must be from 5 to 30!\n\n\n", "SR",
                    ParseHBAStatisticsParameters, "Successfully updated Sampling Rate value.\n");
  return zvdiagmenu::ask_setting(kRate);
}

// The two alarm dialogs check through the temperature parser but store into the same table as the
// statistics settings. Their ranges meet at 70, which both accept.
int LowAlarmTriggerSettings(SDMDevice*) {
  static const auto kLow = number_dialog("Low Alarm Threshold Value (Celsius) [0-70]", 0, 70,
                                         "Low alarm value must be from 0 to 70!\n\n\n", "LO",
                                         ParseHBAGetBoardTempParameters, "Successfully updated Low Alarm value.\n");
  return zvdiagmenu::ask_setting(kLow);
}

int HighAlarmTriggerSettings(SDMDevice*) {
  static const auto kHigh = number_dialog("High Alarm Threshold Value (Celsius) [70-150]", 70, 150,
                                          "High alarm value must be from 70 to 150!\n\n\n", "HI",
                                          ParseHBAGetBoardTempParameters, "Successfully updated High Alarm value.\n");
  return zvdiagmenu::ask_setting(kHigh);
}

// The limit comes from the field itself, so it follows a change of the table's layout; one of its
// bytes is for the terminator.
int LogFileSettings(SDMDevice*) {
  // The settings field holds 319 characters.
  return zvdiagmenu::log_file_setting(sizeof UserHBAStatTable[0].value, store);
}

}  // extern "C"
