// The Help menu of the interactive shell: the usage text, the exit codes and
// the version, each followed by a wait for Enter.
#include <cstdio>

#include "cli/interactive.h"
#include "cli/shell.h"
#include "cli/usage.h"
#include "menus/buildmenu.h"
#include "menus/version.h"

namespace {

constexpr const char* kPressEnter = "\n\tPress <Enter> to continue: ";

// The prompt ends without a newline, so the flush is what makes it appear before the read blocks.
// The code returned is not one of the two that end the loop in DISPLAY_HELP_MENU_Display.
int wait_for_enter() {
  std::printf("%s", kPressEnter);
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
  return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
}

}  // namespace

extern "C" {

MenuInfo HBA_HELP_Menu = {0, nullptr, nullptr};

// MENU_Init gets the count 5 as a literal, so a new entry needs both numbers changed.
MenuItem HBA_HELP_MenuContents[5] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Contents", DISPLAY_HELP_ShowData, 0},
    {"Exit Codes", DISPLAY_Exit_Codes, 0},
    {"About", DISPLAY_HELP_Version, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

int DISPLAY_HELP_MENU_Init(void) { return MENU_Init(&HBA_HELP_Menu, 5, "Help Menu", HBA_HELP_MenuContents); }

// Codes other than the two tested draw the menu again; the caller gets the final code and so
// learns how far back to go.
int DISPLAY_HELP_MENU_Display(void) {
  int rc = 0;
  do rc = MENU_Display(&HBA_HELP_Menu);
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_PREV_MENU);
  return rc;
}

int DISPLAY_HELP_ShowData(SDMDevice*) {
  DisplayUsage();
  return wait_for_enter();
}

int DISPLAY_HELP_Version(SDMDevice*) {
  std::printf("\n");
  DisplayVersion();
  return wait_for_enter();
}

int DISPLAY_Exit_Codes(SDMDevice*) {
  std::printf("\n");
  DisplayAppExitCodes();
  return wait_for_enter();
}

}  // extern "C"
