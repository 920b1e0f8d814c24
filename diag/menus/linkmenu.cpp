// The link status menus (see linkmenu.h).
#include "diag/menus/linkmenu.h"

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
#include "diag/monitor/linkstatus.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"

namespace {

using zvdiagmenu::Option;
using zvdiagmenu::pause_for_enter;

constexpr const char* kUnit = "common/src/linkstatusmenu.c";

// Reads one setting as a number, without asking for its text; the dialogs use it to mark the
// active choice and as the prompt default.
int current(const char* alias) { return GetLinkStatusUserConfig(alias, nullptr); }

}  // namespace

extern "C" {

// The closing entry goes back to the second level, matching the loop in Link_Status_Menu_Display,
// which ends on that code or the main-menu code. A plain previous-menu code from the port
// selection does not end that loop, so this menu is drawn again.
MenuItem MAIN_LINK_STATUS_MenuContents[4] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Configuration", Link_Status_Configuration, 0},
    {"Show Link Status", View_Link_Status_SelectHBA, 0},
    {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 0},
};

// Here the previous-menu code is the one that ends the loop in Reset_Link_Status_Menu_Display, so
// handlers that want this menu shown again must return something else.
MenuItem HBA_RESET_LINK_STATUS_MenuContents[4] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Select an HBA Port", ResetLinkStatusSpecificHBA, 0},
    {"Select All HBA Ports", ResetLinkStatusOfAllHBAs, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// Link_Status_Configuration picks the action by number in its own switch, so the order of these
// rows must match its cases: row 3 is Auto Poll and case 3 calls LinkStatAutoPollSettings. A row
// added or moved here needs the same change there.
MenuItem HBA_LINK_STATUS_CONFIG_MenuContents[7] = {
    {"Return to Main Menu", MENU_BadInputHandler, 0},
    {"Current Settings", ViewCurrentLinkStatusSettings, 0},
    {"Restore Default", ResetDefaultLinkStatSettings, 0},
    {"Auto Poll", LinkStatAutoPollSettings, 0},
    {"Set Rate", LinkStatSamplingRateSettings, 0},
    {"Log to File", LinkStatLogFileSettings, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

// A null items pointer marks a menu record as not set up; the two display functions test it before
// drawing.
MenuInfo MENU_LINK_STATUS = {0, nullptr, nullptr};
MenuInfo MENU_Reset_LINK_STATUS = {0, nullptr, nullptr};
MenuInfo MENU_HBA_LinkStatusConfigure = {0, nullptr, nullptr};

// Fills the main and the reset record together, so either display function may be the first to
// call it. The settings record is filled by Link_Status_Configuration itself on entry.
int LINK_STATUS_MENU_Init(void) {
  MENU_Init(&MENU_LINK_STATUS, 4, "Link Status Menu", MAIN_LINK_STATUS_MenuContents);
  MENU_Init(&MENU_Reset_LINK_STATUS, 4, "HBA Reset Link Status Menu", HBA_RESET_LINK_STATUS_MenuContents);
  return 0;
}

int Link_Status_Menu_Display(void) {
  TCLIMenuLogMessage(100, "Link_Status_Menu_Display: <entry>\n");
  // Shown before any set-up, the menu would have nothing to offer.
  if (MENU_LINK_STATUS.items == nullptr) LINK_STATUS_MENU_Init();
  int rc = 0;
  // Any other code, including the previous-menu code, draws the menu again, so a submenu can
  // return here without leaving the link status menus.
  do rc = MENU_Display(&MENU_LINK_STATUS);
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  TCLIMenuLogMessage(100, "Link_Status_Menu_Display: <exit> with returnVal %d\n", rc);
  return rc;
}

int Reset_Link_Status_Menu_Display(void) {
  // Sets up both records if this menu is reached before the main link status menu has been shown.
  if (MENU_Reset_LINK_STATUS.items == nullptr) LINK_STATUS_MENU_Init();
  int rc = 0;
  do rc = MENU_Display(&MENU_Reset_LINK_STATUS);
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_PREV_MENU);
  return rc;
}

int View_Link_Status_SelectHBA(SDMDevice*) {
  TCLIMenuLogMessage(100, "View_Link_Status_SelectHBA: <entry>\n");
  for (;;) {
    // Cleared on each pass, so a selection that sets nothing is seen as null and the port of the
    // round before is not monitored again.
    SDMDevice* device = nullptr;
    const int rc = MENU_Display_HBA_Optional(&device, "Link Status Menu", 11, 0, 0);
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_MAIN_MENU) {
      TCLIMenuLogMessage(100, "View_Link_Status_SelectHBA: <exit %d>\n", rc);
      return rc;
    }
    // Without its working memory the selection chose nothing: no monitor.
    if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    // The monitor's result does not steer the loop: after the Enter pause the port selection comes
    // back, and it ends only through a return code or a null device.
    CreateThreadForLinkStatus(device);
    pause_for_enter();
  }
}

int Link_Status_Configuration(SDMDevice*) {
  // The record is filled on every entry, so this menu does not depend on LINK_STATUS_MENU_Init
  // having run.
  MENU_Init(&MENU_HBA_LinkStatusConfigure, 7, "Link Status Settings Menu", HBA_LINK_STATUS_CONFIG_MenuContents);
  for (;;) {
    MENU_Display_Simple(&MENU_HBA_LinkStatusConfigure);
    std::int32_t choice = 0;
    const int read = TCFX_GetLimitedMenuUserInput(&choice, 3);
    TCLIMenuLogMessage(100, "User input is %d with returnVal %d\n", choice, read);
    // Valid numbers are 0 to 6, the positions of the seven rows; a failed read is treated like a
    // number out of range and the menu is drawn again.
    if (read == -1 || choice < 0 || choice > 6) {
      std::printf("%s", zvdiagmenu::kInvalid);
      continue;
    }
    int rc = 0;
    switch (choice) {
      case 0: return TCFX_RETURN_TO_MAIN_MENU;
      case 1: rc = ViewCurrentLinkStatusSettings(nullptr); break;
      case 2: rc = ResetDefaultLinkStatSettings(nullptr); break;
      case 3: rc = LinkStatAutoPollSettings(nullptr); break;
      case 4: rc = LinkStatSamplingRateSettings(nullptr); break;
      case 5: rc = LinkStatLogFileSettings(nullptr); break;
      // Only 6, the closing entry, gets here, because the range test has already refused
      // everything else.
      default: return TCFX_RETURN_TO_PREV_MENU;
    }
    // Only these two codes leave the settings menu. A dialog that returns 0, the current-menu code
    // or a refused file name's status brings the menu back.
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    if (zvdiagmenu::input_gone()) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

int ViewCurrentLinkStatusSettings(SDMDevice*) {
  PrintUserDataForLinkStatus();
  pause_for_enter();
  return 0;
}

int ResetDefaultLinkStatSettings(SDMDevice*) {
  // The defaults are manual polling with 10 iterations, a 5 second rate and no log file name. They
  // are written straight to the table without the option check that typed values go through.
  AddUserDataForLinkStatus("AP", "10");
  AddUserDataForLinkStatus("SR", "5");
  AddUserDataForLinkStatus("LF", "N/A");
  std::printf("%s\n\n", "Resetting to default settings..., done.");
  return 0;
}

int LinkStatAutoPollSettings(SDMDevice*) {
  // One setting holds both the mode and the count: 0 means automatic polling, and any other value
  // is the number of manual iterations.
  const int mode = current("AP");
  if (mode > 0) TCLIMenuLogMessage(100, "LinkStatAutoPollSettings: iCurVal=%d\n", mode);
  const std::vector<Option> options = {{"Auto Poll", "Auto", mode == 0}, {"Manual Poll", "Manual", mode != 0}};
  // The closing entry answers with the current-menu code, so going back from here shows the
  // settings menu again instead of leaving it.
  const int choice = zvdiagmenu::choose(kUnit, "Link Status Poll Menu", options, TCFX_RETURN_TO_CURR_MENU,
                                        zvdiagmenu::Frame::standard, nullptr, false);
  // Positions 1 and 2 are the two modes; a lower result is a menu code or a failure and is handed
  // on with nothing stored.
  if (choice < 1) return choice;
  if (choice == 1) {
    AddUserDataForLinkStatus("AP", "0");
    std::printf("%s", "Successfully updated auto polling mode.\n");
    return TCFX_RETURN_TO_CURR_MENU;
  }
  for (;;) {
    std::int32_t number = 0;
    bool ok = false;
    // The prompt offers the stored value. Coming from automatic polling that is 0, so Enter alone
    // gives 0, fails the range test below and the question is asked again.
    if (!zvdiagmenu::ask_number("Manual Poll iteration [1-256]", current("AP"), 5, &number, &ok))
      return TCFX_RETURN_TO_MAIN_MENU;
    if (!ok || number < 1 || number > 256) {
      std::printf("%s", "Invalid/Unsupported value!\n");
      continue;
    }
    const std::string text = std::to_string(number);
    char message[ZV_STATUS_MSG_SIZE] = {};
    // The option check has the last word after the local range test; it takes the value as text
    // and fills message with the reason when it refuses.
    if (ParseHBAStatisticsParameters("AP", text.c_str(), message) != 0) {
      tcfxPrint(message);
      continue;
    }
    AddUserDataForLinkStatus("AP", text.c_str());
    std::printf("%s", "Successfully updated to manual polling mode.\n");
    return TCFX_RETURN_TO_CURR_MENU;
  }
}

int LinkStatSamplingRateSettings(SDMDevice*) {
  for (;;) {
    std::int32_t number = 0;
    bool ok = false;
    if (!zvdiagmenu::ask_number("Sampling Rate (Seconds) [5-30]", current("SR"), 5, &number, &ok))
      return TCFX_RETURN_TO_MAIN_MENU;
    // Both ends are allowed: 5 and 30 pass, while 4 and 31 are refused and asked for again.
    if (!ok || number < 5 || number > 30) {
      std::printf("%s\n\n", "Sampling rate must be from 5 to 30!\n");
      continue;
    }
    const std::string text = std::to_string(number);
    char message[ZV_STATUS_MSG_SIZE] = {};
    if (ParseHBAStatisticsParameters("SR", text.c_str(), message) != 0) {
      tcfxPrint(message);
      continue;
    }
    AddUserDataForLinkStatus("SR", text.c_str());
    std::printf("%s", "Successfully updated Sampling Rate value.\n");
    return 0;
  }
}

int LinkStatLogFileSettings(SDMDevice*) {
  // Larger than the settings field, so a typed name can be too long to store; the length is tested
  // below, once the extension has been added.
  char typed[512] = {};
  int rc = 0;
  // A read that answers -1 is repeated while input remains; without the second condition an ended
  // input would keep the loop running.
  do rc = TCFX_GetFilename(typed, sizeof typed);
  while (rc == -1 && !zvdiagmenu::input_gone());
  if (rc != 0) return TCFX_RETURN_TO_CURR_MENU;
  const std::string name = zvdiagmenu::csv_name(typed);
  char message[ZV_STATUS_MSG_SIZE] = {};
  // The name is checked in its final form, after csv_name, because that is the text that gets
  // stored.
  int check = ParseHBAStatisticsParameters("LF", name.c_str(), message);
  // The settings field holds 319 characters; a longer name would not be
  // stored, so it is refused as a value the option does not take.
  if (check == 0 && name.size() >= sizeof UserLinkStatTable[0].value) {
    check = 52;
    std::snprintf(message, sizeof message, "%s", "Invalid/unsupported value!");
  }
  if (check != 0) {
    std::printf("%s\n", message);
    return check;
  }
  // Reached only when both the option check and the length test have passed, so a refused name
  // leaves the earlier setting in place.
  AddUserDataForLinkStatus("LF", name.c_str());
  std::printf("Statistics will be saved to file '%s'\n", name.c_str());
  return 0;
}

int ResetLinkStatusOfAllHBAs(SDMDevice*) {
  TCLIMenuLogMessage(100, "ResetLinkStatusOfAllHBAs: <entry>\n");
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr || list->count == 0) {
    std::printf("%s", "No compatible HBA found in current host!\n");
    return TCFX_RETURN_TO_PREV_MENU;
  }
  std::uint32_t n = 0;
  // The walk stops at a null link or after count entries, whichever comes first. A port that
  // cannot be reset is reported by its device number and the rest are still tried.
  for (SDMDevice* d = list->firstDevice; d != nullptr && n < list->count; d = d->next, ++n)
    if (ResetLinkStatusCounters(d) != 0)
      std::printf("Unable to reset statistics data on HBA %ld!\n", static_cast<long>(d->DeviceNumber));
  TCLIMenuLogMessage(100, "ResetLinkStatusOfAllHBAs: <exit>\n");
  pause_for_enter();
  return TCFX_RETURN_TO_PREV_MENU;
}

int ResetLinkStatusSpecificHBA(SDMDevice*) {
  TCLIMenuLogMessage(100, "ResetLinkStatusSpecificHBA: <entry>\n");
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->count == 0) return TCFX_RETURN_TO_PREV_MENU;
  const int slots = static_cast<int>(list->count);
  // One slot for each listed port, enough even when all of them are chosen. Each path from here on
  // must release the array.
  auto* chosen = static_cast<SDMDevice**>(CoreZMalloc(static_cast<int>(sizeof(SDMDevice*)) * slots));
  if (chosen == nullptr) {
    TCLIMenuLogMessage(100, "ResetLinkStatusSpecificHBA: <exit>\n");
    return TCFX_RETURN_TO_PREV_MENU;
  }
  // Goes in as the number of slots and is read afterwards as the number of ports chosen.
  std::int32_t count = slots;
  const int rc = MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN(chosen, &count);
  if (rc != 0) {
    TCLIMenuLogMessage(100, "ResetLinkStatusSpecificHBA: returnVal=%d\n", rc);
    CoreFree(chosen);
    // The main-menu code passes through unchanged. The previous-menu code is turned into the
    // second-level one, which does not end the reset menu's loop, so backing out of the selection
    // shows the reset menu again.
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
    // -5, and a selection without its working memory: nothing is reset.
    return rc == TCFX_RETURN_TO_PREV_MENU ? TCFX_RETURN_TO_SECOND_LEVEL_MENU : TCFX_RETURN_TO_PREV_MENU;
  }
  // The second bound keeps the loop inside the array whatever count comes back. The Enter pause is
  // inside the loop, so three chosen ports ask for Enter three times.
  for (int i = 0; i < count && i < slots; ++i) {
    TCLIMenuLogMessage(100, "ResetLinkStatusSpecificHBA: on Device %d\n", i);
    ResetLinkStatusCounters(chosen[i]);
    pause_for_enter();
  }
  CoreFree(chosen);
  TCLIMenuLogMessage(100, "ResetLinkStatusSpecificHBA: <exit>\n");
  return 0;
}

}  // extern "C"
