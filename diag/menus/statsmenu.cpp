// The statistics and temperature settings menus (see statsmenu.h).
#include "diag/menus/statsmenu.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/diagoptions.h"
#include "cli/interactive.h"
#include "cli/request.h"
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

using zvdiagmenu::Option;
using zvdiagmenu::pause_for_enter;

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

// The buffer takes its size from the table's value field, so it follows if that field is resized.
// The text is dropped and the numeric result is returned.
int current(const char* alias) {
  char value[sizeof UserHBAStatTable[0].value] = {};
  return GetStatisticsUserConfig(alias, value);
}

// The settings menu loop of both settings menus.
int settings_loop(MenuInfo* menu) {
  for (;;) {
    MENU_Display_Simple(menu);
    std::int32_t choice = 0;
    const int rc = TCFX_GetMenuUserInput(&choice);
    // The range comes from the menu record, so the same loop serves the seven-row statistics menu
    // and the nine-row temperature menu.
    if (rc == -1 || choice < 0 || choice >= menu->count) {
      std::printf("%s", zvdiagmenu::kInvalid);
      continue;
    }
    // The typed number is used directly as the row index, so a row's position in its table decides
    // which handler runs.
    const int result = HandleStatsMenuSelection(menu, choice, nullptr);
    // Other results, such as 0, the current-menu code or a refused file name's status, draw the
    // menu again. Once input has ended the loop gives the main-menu code instead of asking again.
    if (result == TCFX_RETURN_TO_PREV_MENU || result == TCFX_RETURN_TO_MAIN_MENU) return result;
    if (zvdiagmenu::input_gone()) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

// One of the number dialogs: its own range, then the option check.
struct NumberDialog {
  // The prompt and the outside message spell out the range as text, so they must be changed
  // together with low and high.
  const char* prompt;
  // Both ends are accepted.
  int low, high;
  const char* outside;
  // Names the setting that is read for the prompt default, checked and then stored, so one dialog
  // works on a single setting.
  const char* alias;
  // Returns 0 to accept; otherwise it leaves the reason in message, which the dialog prints before
  // asking again.
  int (*check)(const char* name, const char* value, char* message);
  const char* done;
};

// Asks until a number passes both the dialog's own range and the option check, and stores it only
// then. It leaves early only when ask_number reports that no answer will come.
int number_dialog(const NumberDialog& d) {
  for (;;) {
    std::int32_t number = 0;
    bool ok = false;
    // The stored value is read again on each round and offered as the default, so Enter alone
    // confirms the present setting if it lies in range.
    if (!zvdiagmenu::ask_number(d.prompt, current(d.alias), 6, &number, &ok)) return TCFX_RETURN_TO_MAIN_MENU;
    if (!ok || number < d.low || number > d.high) {
      std::printf("%s\n\n", d.outside);
      continue;
    }
    const std::string text = std::to_string(number);
    char message[ZV_STATUS_MSG_SIZE] = {};
    if (d.check(d.alias, text.c_str(), message) != 0) {
      tcfxPrint(message);
      continue;
    }
    AddUserDataForHBAStatistics(d.alias, text.c_str(), kRows);
    std::printf("%s", d.done);
    return 0;
  }
}

// The port choice that starts a monitor, again after each run.
int monitor_choice(const char* title, std::uint32_t mode, std::int32_t skipVirtual, int (*start)(SDMDevice*)) {
  for (;;) {
    // Starts as null on each pass, so a selection that sets nothing cannot start the monitor on
    // the port chosen before.
    SDMDevice* device = nullptr;
    const int rc = MENU_Display_HBA_Optional(&device, title, mode, 0, skipVirtual);
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    // Without its working memory the selection chose nothing: no monitor.
    if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    // The monitor's result is not used; after the Enter pause the user is back at the port choice
    // and can start another run.
    start(device);
    pause_for_enter();
  }
}

// Gives the statistics monitor the signature monitor_choice expects; start_temperatures does the
// same for a monitor that takes no port.
int start_statistics(SDMDevice* device) { return CreateThreadForHBAStatistics(device); }
// The temperature monitor reads every adapter, whichever port was chosen.
int start_temperatures(SDMDevice*) { return CreateThreadForHBAGetBoardTemp(); }

}  // namespace

extern "C" {

// The closing entry returns to the second level, as the loop in HBA_STATISTICS_MENU_Display
// requires. The previous-menu code from the port choice or the configuration menu does not end
// that loop, so this menu is drawn again.
MenuItem HBA_HBASTATISTICS_MenuContents[4] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Configuration", HBA_Statistic_Configuration, 0},
    {"Show HBA Statistics", HBA_VIEW_STATISTICS_SelectHBA, 0},
    {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 0},
};

// This menu's loop ends on the previous-menu code, so the reset of all ports, which returns it,
// also leaves the menu.
MenuItem HBA_RESET_STATISTICS_MenuContents[4] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Select an HBA Port", HBA_RESET_STATISTICS_SelectHBA, 0},
    {"Select All HBA Ports", HBA_RESET_STATISTICS_AllHBAs, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// The handlers here are really called, by row number, through HandleStatsMenuSelection. Poll,
// rate, log file and defaults use the same handlers as the temperature settings menu, so a change
// made in one menu also holds in the other.
MenuItem HBA_STATISTICS_CONFIG_MenuContents[7] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Current Settings", ViewCurrentStatSettings, 0},
    {"Restore Default", ResetDefaultStatSettings, 0},
    {"Auto Poll", AutoPollSettings, 0},
    {"Set Rate", SamplingRateSettings, 0},
    {"Log to File", LogFileSettings, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

MenuInfo MENU_HBAStatistics = {0, nullptr, nullptr};
MenuInfo MENU_HBAResetStatistics = {0, nullptr, nullptr};
MenuInfo MENU_HbaStatisticsConfigure = {0, nullptr, nullptr};

// Sets up the main and the reset record together, so either display function can trigger it; the
// result is that of the second set-up.
int HBA_STATISTICS_MENU_Init(void) {
  MENU_Init(&MENU_HBAStatistics, 4, "HBA Statistics Menu", HBA_HBASTATISTICS_MenuContents);
  return MENU_Init(&MENU_HBAResetStatistics, 4, "HBA Reset Statistics Menu", HBA_RESET_STATISTICS_MenuContents);
}

int HBA_STATISTICS_MENU_Display(void) {
  // Shown before any set-up, the menu would have nothing to offer.
  if (MENU_HBAStatistics.items == nullptr) HBA_STATISTICS_MENU_Init();
  int rc = 0;
  do rc = MENU_Display(&MENU_HBAStatistics);
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  return rc;
}

int HBA_RESET_STATISTICS_MENU_Display(void) {
  // The null test lets this menu be opened first, without the main statistics menu having been
  // shown.
  if (MENU_HBAResetStatistics.items == nullptr) HBA_STATISTICS_MENU_Init();
  int rc = 0;
  do rc = MENU_Display(&MENU_HBAResetStatistics);
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_PREV_MENU);
  return rc;
}

int HBA_Statistic_Configuration(SDMDevice*) {
  // The record is filled on each entry, so this menu needs no earlier set-up call.
  MENU_Init(&MENU_HbaStatisticsConfigure, 7, "HBA Statistics Settings Menu", HBA_STATISTICS_CONFIG_MenuContents);
  return settings_loop(&MENU_HbaStatisticsConfigure);
}

int HBA_OnChipThermalTemperatureSettings(SDMDevice*) {
  // The menu record points at this local copy, which is valid because settings_loop finishes
  // before the function returns. The record must not be kept beyond that.
  MenuItem items[9];
  for (int i = 0; i < 9; ++i) items[i] = kThermalItems[i];
  MenuInfo menu{};
  MENU_Init(&menu, 9, "Temperature Monitor Settings Menu", items);
  return settings_loop(&menu);
}

int HandleStatsMenuSelection(MenuInfo* menu, int index, SDMDevice* device) {
  // Checks the index itself, although settings_loop has already done so, because it can be called
  // from elsewhere; a missing menu or handler gives a failure instead of a call through null.
  if (menu == nullptr || index < 0 || index >= menu->count) return TCFX_FAILURE;
  const MenuHandler handler = menu->items[index].handler;
  return handler != nullptr ? handler(device) : TCFX_FAILURE;
}

int HBA_VIEW_STATISTICS_SelectHBA(SDMDevice*) { return monitor_choice("Statistics Menu", 11, 0, start_statistics); }

int HBA_DisplayOnChipThermalTemperatureInfo(SDMDevice*) {
  return monitor_choice("Temperature Monitor Menu", 21, 1, start_temperatures);
}

int HBA_RESET_STATISTICS_SelectHBA(SDMDevice*) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->count == 0) return TCFX_RETURN_TO_PREV_MENU;
  const int slots = static_cast<int>(list->count);
  // Room for every listed port, since all of them may be chosen. The array is released on both the
  // refused and the completed path.
  auto* chosen = static_cast<SDMDevice**>(CoreZMalloc(static_cast<int>(sizeof(SDMDevice*)) * slots));
  if (chosen == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  // Holds the capacity on the way in and the number of chosen ports on the way out.
  std::int32_t count = slots;
  const int rc = MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN(chosen, &count);
  if (rc != 0) {
    CoreFree(chosen);
    // Leaving for the main menu is passed on as it is. Backing out becomes the second-level code,
    // which keeps the reset menu's loop going, while any other failure becomes the previous-menu
    // code and ends it.
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
    // -5, and a selection without its working memory: nothing is reset.
    return rc == TCFX_RETURN_TO_PREV_MENU ? TCFX_RETURN_TO_SECOND_LEVEL_MENU : TCFX_RETURN_TO_PREV_MENU;
  }
  // Bounded by the slots as well as the returned count, so the loop stays inside the array. Enter
  // is asked for after each port.
  for (int i = 0; i < count && i < slots; ++i) {
    StartResetHBAStatistics(chosen[i]);
    pause_for_enter();
  }
  CoreFree(chosen);
  return 0;
}

int HBA_RESET_STATISTICS_AllHBAs(SDMDevice*) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    std::printf("%s", "No compatible HBA found in current host!\n");
    return TCFX_RETURN_TO_PREV_MENU;
  }
  std::uint32_t n = 0;
  // Ends at a null link or after count entries. A failed port is reported and the walk goes on;
  // Enter is asked for once, after the last port.
  for (SDMDevice* d = list->firstDevice; d != nullptr && n < list->count; d = d->next, ++n)
    if (StartResetHBAStatistics(d) != 0)
      std::printf("Unable to reset statistics data on HBA %ld!\n", static_cast<long>(d->DeviceNumber));
  pause_for_enter();
  return TCFX_RETURN_TO_PREV_MENU;
}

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
  // The result is the number of characters printed, 41 for this line with its two line ends. It
  // matches no menu code, so settings_loop shows the settings again.
  return std::printf("%s\n\n", "Resetting to default settings..., done.");
}

int AutoPollSettings(SDMDevice*) {
  // 0 stands for automatic polling and anything else is the manual iteration count, so this single
  // value decides which option is marked as current.
  const int mode = current("AP");
  const std::vector<Option> options = {{"Auto Poll", "Auto", mode == 0}, {"Manual Poll", "Manual", mode != 0}};
  const int choice = zvdiagmenu::choose(kUnit, "Statisctics Poll Menu", options, TCFX_RETURN_TO_CURR_MENU,
                                        zvdiagmenu::Frame::standard, nullptr, false);
  // A menu code or failure is passed on unchanged and the polling setting is left alone.
  if (choice < 1) return choice;
  if (choice == 1) {
    AddUserDataForHBAStatistics("AP", "0", kRows);
    std::printf("%s", "Successfully updated auto polling mode.\n");
    return TCFX_RETURN_TO_CURR_MENU;
  }
  for (;;) {
    std::int32_t number = 0;
    bool ok = false;
    // After automatic polling the default shown is 0, which the range test refuses, so Enter alone
    // is not enough to switch to manual polling; a number from 1 to 256 must be typed.
    if (!zvdiagmenu::ask_number("Manual Poll iteration [1-256]", current("AP"), 6, &number, &ok))
      return TCFX_RETURN_TO_MAIN_MENU;
    if (!ok || number < 1 || number > 256) {
      std::printf("%s", "Invalid/Unsupported value!\n");
      continue;
    }
    const std::string text = std::to_string(number);
    char message[ZV_STATUS_MSG_SIZE] = {};
    if (ParseHBAStatisticsParameters("AP", text.c_str(), message) != 0) {
      std::printf("%s\n", message);
      continue;
    }
    AddUserDataForHBAStatistics("AP", text.c_str(), kRows);
    std::printf("%s", "Successfully updated to manual polling mode.\n");
    return TCFX_RETURN_TO_CURR_MENU;
  }
}

int SamplingRateSettings(SDMDevice*) {
  // The local range is tested before the option check, so 31 is answered with the text given here
  // and not with the check's own message.
  static const NumberDialog kRate = {"Sampling Rate (Seconds) [5-30]",
                                     5,
                                     30,
                                     "Sampling rate must be from 5 to 30!\n",
                                     "SR",
                                     ParseHBAStatisticsParameters,
                                     "Successfully updated Sampling Rate value.\n"};
  return number_dialog(kRate);
}

int LowAlarmTriggerSettings(SDMDevice*) {
  // The upper limit of 70 is also the lowest value the high alarm dialog takes. Values entered
  // through these two dialogs therefore cannot put the low alarm above the high one, though both
  // may be 70.
  static const NumberDialog kLow = {"Low Alarm Threshold Value (Celsius) [0-70]",
                                    0,
                                    70,
                                    "Low alarm value must be from 0 to 70!\n",
                                    "LO",
                                    ParseHBAGetBoardTempParameters,
                                    "Successfully updated Low Alarm value.\n"};
  return number_dialog(kLow);
}

int HighAlarmTriggerSettings(SDMDevice*) {
  // Must keep its lower limit at or above the low alarm's upper limit; otherwise the two ranges
  // overlap and the order of the thresholds is no longer assured.
  static const NumberDialog kHigh = {"High Alarm Threshold Value (Celsius) [70-150]",
                                     70,
                                     150,
                                     "High alarm value must be from 70 to 150!\n",
                                     "HI",
                                     ParseHBAGetBoardTempParameters,
                                     "Successfully updated High Alarm value.\n"};
  return number_dialog(kHigh);
}

int LogFileSettings(SDMDevice*) {
  char typed[512] = {};
  int rc = 0;
  // Repeats a read that gave -1 until a name arrives or input ends; any other nonzero result
  // returns to the settings with the old name kept.
  do rc = TCFX_GetFilename(typed, sizeof typed);
  while (rc == -1 && !zvdiagmenu::input_gone());
  if (rc != 0) return TCFX_RETURN_TO_CURR_MENU;
  const std::string name = zvdiagmenu::csv_name(typed);
  char message[ZV_STATUS_MSG_SIZE] = {};
  // Checks the name as it will be stored, with its csv extension; a refusal is printed and
  // returned, and the table is not touched.
  int check = ParseHBAStatisticsParameters("LF", name.c_str(), message);
  // The settings field holds 319 characters; a longer name would not be
  // stored, so it is refused as a value the option does not take.
  if (check == 0 && name.size() >= sizeof UserHBAStatTable[0].value) {
    check = 52;
    std::snprintf(message, sizeof message, "%s", "Invalid/unsupported value!");
  }
  if (check != 0) {
    std::printf("%s\n", message);
    return check;
  }
  AddUserDataForHBAStatistics("LF", name.c_str(), kRows);
  std::printf("Statistics will be saved to file '%s'\n", name.c_str());
  return 0;
}

}  // extern "C"
