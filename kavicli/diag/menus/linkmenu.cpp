// The link status menus (see linkmenu.h).
#include "diag/menus/linkmenu.h"

#include <cstdio>

#include "cli/diagoptions.h"
#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "diag/menus/menukit.h"
#include "diag/monitor/linkstatus.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"

namespace {

using zvdiagmenu::pause_for_enter;

// Handed through poll_setting to choose, which uses it for the row allocation and in its
// out-of-memory log line.
constexpr const char* kUnit = "common/src/linkstatusmenu.c";

// Fits the one-argument reader a NumberSetting takes; the second argument is not needed here, so
// it is null.
int current(const char* alias) { return GetLinkStatusUserConfig(alias, nullptr); }

void store(const char* alias, const char* value) { AddUserDataForLinkStatus(alias, value); }

// Gives the thread start the callback type monitor_choice takes. The 0 carries no news, because
// monitor_choice ignores what the callback answers.
int start_monitor(SDMDevice* device) {
  CreateThreadForLinkStatus(device);
  return 0;
}

// The choice is logged before anyone has checked it, so the log also shows refused input.
// settings_loop presets it to 0 and does the range check afterwards.
int read_choice_logged(std::int32_t* choice) {
  const int read = TCFX_GetMenuUserInput(choice);
  TCLIMenuLogMessage(100, "User input is %d with returnVal %d\n", *choice, read);
  return read;
}

// The settings items by position: the first and last leave without running
// the table's handlers.
int run_setting(MenuInfo*, int index) {
  // settings_loop has already limited the index to 0 through 6, so the default case stands for row
  // 6 alone. Only the two navigation codes for the main and the previous menu end that loop; a 0
  // from a dialog brings the settings menu back.
  switch (index) {
    case 0: return TCFX_RETURN_TO_MAIN_MENU;
    case 1: return ViewCurrentLinkStatusSettings(nullptr);
    case 2: return ResetDefaultLinkStatSettings(nullptr);
    case 3: return LinkStatAutoPollSettings(nullptr);
    case 4: return LinkStatSamplingRateSettings(nullptr);
    case 5: return LinkStatLogFileSettings(nullptr);
    default: return TCFX_RETURN_TO_PREV_MENU;
  }
}

}  // namespace

extern "C" {

// The size 4 is repeated as a literal in LINK_STATUS_MENU_Init, so a row added here needs that
// count changed as well.
MenuItem MAIN_LINK_STATUS_MenuContents[4] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Configuration", Link_Status_Configuration, 0},
    {"Show Link Status", View_Link_Status_SelectHBA, 0},
    {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 0},
};

MenuItem HBA_RESET_LINK_STATUS_MenuContents[4] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Select an HBA Port", ResetLinkStatusSpecificHBA, 0},
    {"Select All HBA Ports", ResetLinkStatusOfAllHBAs, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// Row order matters: run_setting picks the dialog by position, not by the handler stored in the
// row. Row 3, "Auto Poll", runs because case 3 calls LinkStatAutoPollSettings; moving a row means
// moving its case too.
MenuItem HBA_LINK_STATUS_CONFIG_MenuContents[7] = {
    {"Return to Main Menu", MENU_BadInputHandler, 0},
    {"Current Settings", ViewCurrentLinkStatusSettings, 0},
    {"Restore Default", ResetDefaultLinkStatSettings, 0},
    {"Auto Poll", LinkStatAutoPollSettings, 0},
    {"Set Rate", LinkStatSamplingRateSettings, 0},
    {"Log to File", LinkStatLogFileSettings, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// Null items mean not set up yet; the two display functions test this and run the set-up
// themselves when needed.
MenuInfo MENU_LINK_STATUS = {0, nullptr, nullptr};
MenuInfo MENU_Reset_LINK_STATUS = {0, nullptr, nullptr};
MenuInfo MENU_HBA_LinkStatusConfigure = {0, nullptr, nullptr};

// Sets up two of the three menus. The settings menu is left out because Link_Status_Configuration
// fills it on entry.
int LINK_STATUS_MENU_Init(void) {
  MENU_Init(&MENU_LINK_STATUS, 4, "Link Status Menu", MAIN_LINK_STATUS_MenuContents);
  MENU_Init(&MENU_Reset_LINK_STATUS, 4, "HBA Reset Link Status Menu", HBA_RESET_LINK_STATUS_MenuContents);
  return 0;
}

// Stays in the menu until MENU_Display answers with the main menu or the second-level code. The
// previous-menu code is not among them, so it shows this menu again.
int Link_Status_Menu_Display(void) {
  TCLIMenuLogMessage(100, "Link_Status_Menu_Display: <entry>\n");
  // Shown before any set-up, the menu would have nothing to offer.
  if (MENU_LINK_STATUS.items == nullptr) LINK_STATUS_MENU_Init();
  const int rc =
      zvdiagmenu::display_until(&MENU_LINK_STATUS, TCFX_RETURN_TO_MAIN_MENU, TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  TCLIMenuLogMessage(100, "Link_Status_Menu_Display: <exit> with returnVal %d\n", rc);
  return rc;
}

// Unlike the Link Status Menu, this one leaves on the previous-menu code, and a second-level code
// only redraws it.
int Reset_Link_Status_Menu_Display(void) {
  if (MENU_Reset_LINK_STATUS.items == nullptr) LINK_STATUS_MENU_Init();
  return zvdiagmenu::display_until(&MENU_Reset_LINK_STATUS, TCFX_RETURN_TO_MAIN_MENU, TCFX_RETURN_TO_PREV_MENU);
}

// monitor_choice keeps asking for a port after a monitor has been started, so several can be
// started in one visit.
int View_Link_Status_SelectHBA(SDMDevice*) {
  return zvdiagmenu::monitor_choice("Link Status Menu", 11, 0, start_monitor, "View_Link_Status_SelectHBA");
}

// The 7 has to match the table, since settings_loop takes the menu's count as the upper bound: 0
// to 6 are accepted, 7 is refused.
int Link_Status_Configuration(SDMDevice*) {
  MENU_Init(&MENU_HBA_LinkStatusConfigure, 7, "Link Status Settings Menu", HBA_LINK_STATUS_CONFIG_MenuContents);
  return zvdiagmenu::settings_loop(&MENU_HBA_LinkStatusConfigure, read_choice_logged, run_setting);
}

// Waits for Enter so that the printed settings can be read before settings_loop draws the menu
// again.
int ViewCurrentLinkStatusSettings(SDMDevice*) {
  PrintUserDataForLinkStatus();
  pause_for_enter();
  return 0;
}

// Stores the values directly, without the parser check the dialogs make. The "10" under AP means
// manual polling with 10 iterations, because only 0 stands for auto polling.
int ResetDefaultLinkStatSettings(SDMDevice*) {
  AddUserDataForLinkStatus("AP", "10");
  AddUserDataForLinkStatus("SR", "5");
  AddUserDataForLinkStatus("LF", "N/A");
  std::printf("%s\n\n", "Resetting to default settings..., done.");
  return 0;
}

int LinkStatAutoPollSettings(SDMDevice*) {
  // 0 is auto polling and any other value is manual, which decides the row marked as current.
  const int mode = current("AP");
  if (mode > 0) TCLIMenuLogMessage(100, "LinkStatAutoPollSettings: iCurVal=%d\n", mode);
  // The lower bound of 1 keeps 0 out, which under AP would mean auto polling. When auto is the
  // stored mode the prompt shows 0, and keeping that 0 is refused; a number from 1 to 256 has to
  // be typed.
  static const zvdiagmenu::NumberSetting kManual = {"Manual Poll iteration [1-256]",
                                                    1,
                                                    256,
                                                    6,
                                                    "Invalid/Unsupported value!\n",
                                                    "AP",
                                                    current,
                                                    ParseHBAStatisticsParameters,
                                                    true,
                                                    store,
                                                    "Successfully updated to manual polling mode.\n",
                                                    TCFX_RETURN_TO_CURR_MENU};
  return zvdiagmenu::poll_setting(kUnit, "Link Status Poll Menu", mode, false, kManual);
}

// The range test comes first and the parser check second, so 4 gets the message given here and a
// value within 5 to 30 can still be refused by the parser. The result 0 returns to the settings
// menu.
int LinkStatSamplingRateSettings(SDMDevice*) {
  static const zvdiagmenu::NumberSetting kRate = {"Sampling Rate (Seconds) [5-30]",
                                                  5,
                                                  30,
                                                  6,
                                                  "Sampling rate must be from 5 to 30!\n\n\n",
                                                  "SR",
                                                  current,
                                                  ParseHBAStatisticsParameters,
                                                  true,
                                                  store,
                                                  "Successfully updated Sampling Rate value.\n",
                                                  0};
  return zvdiagmenu::ask_setting(kRate);
}

// The size passed counts the terminator, so 319 characters fit and 320 are refused with code 52.
// That code is not one settings_loop leaves on, so the menu comes back.
int LinkStatLogFileSettings(SDMDevice*) {
  // The settings field holds 319 characters.
  return zvdiagmenu::log_file_setting(sizeof UserLinkStatTable[0].value, store);
}

// The true makes a port count of 0 report that no HBA was found, even if the list has a first
// device.
int ResetLinkStatusOfAllHBAs(SDMDevice*) {
  return zvdiagmenu::for_all_ports(ResetLinkStatusCounters, true, "ResetLinkStatusOfAllHBAs");
}

// A failed reset is not reported by for_chosen_ports, which ignores the action's result; the
// all-ports variant prints a line for it.
int ResetLinkStatusSpecificHBA(SDMDevice*) {
  return zvdiagmenu::for_chosen_ports(ResetLinkStatusCounters, "ResetLinkStatusSpecificHBA");
}

}  // extern "C"
