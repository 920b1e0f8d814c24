// The adapter parameters menu the shell's "HBA Parameters" row starts.
#include "menus/paramsmenu.h"

#include <cstdio>

#include "cli/interactive.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "fcoe/parammenus.h"
#include "menus/buildmenu.h"
#include "menus/hbaparams.h"
#include "menus/menuutil.h"
#include "settings/updatenvram.h"
#include "targets/hbaparams.h"

namespace {

// Runs a dialogue on two levels: a port selection, and under it the menu of the chosen port.
// Return codes steer both loops: -10 from the port menu leads back to the selection, while -3 ends
// both levels. Choosing all ports runs one display for them and stays in the selection.
constexpr const char* kRestoreWarning =
    "Warning:\n\n\tPlease update the HBA parameters with extreme care.\n\tIncorrectly updating the HBA parameters may "
    "render the HBA inoperable.\n\tIf you currently have boot device information set up in the HBA\n\tparameters, "
    "updating the HBA Parameters from a file\n\twill preserve that information.\n\n\tDo you want to proceed with the "
    "operation?";

void wait_for_enter() {
  std::printf("\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// The menu of one port until it leads back to the selection (-10) or the
// main menu (-3).
int port_menu(SDMDevice* d) {
  int rc = 0;
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_SECOND_LEVEL_MENU) {
    // An FCoE port has a menu of its own, whose result goes straight to the caller.
    if (isFCOeHBA(d) != 0) return AlderParametersPortMenu(d);
    const int code = MENU_HBA_Parameters(d);
    switch (code) {
      case 1:
        rc = DisplayHBAParamsInfoByDevWWPN(d->DevicePortProperty.WWN);
        wait_for_enter();
        break;
      case 2: rc = ConfigHBAParameters(d); break;
      case 3:
        // Without consent rc keeps its earlier value, which cannot be a leaving code here, so the
        // port menu is shown again.
        if (GetConfirmation(kRestoreWarning) == 1) {
          rc = RestoreDefaultNVRAM(d);
          wait_for_enter();
        }
        break;
      default: rc = code; break;
    }
    // Ended input can supply no further choice, so the loop stops here instead of drawing the menu
    // again and again.
    if (zvmenus::input_ended()) return TCFX_RETURN_TO_MAIN_MENU;
  }
  return rc;
}

}  // namespace

extern "C" {

int HBA_PARAMS_MENU_Init(void) { return 0; }

int HBA_PARAMS_MENU_Display(void) {
  int rc = 0;
  // The selection returns only -3 or -5, so one pass is enough.
  do rc = Display_NVRAM_Settings_HBA_or_All();
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_PREV_MENU);
  return rc;
}

int Display_NVRAM_Settings_HBA_or_All(void) {
  int rc = 0;
  while (rc != TCFX_RETURN_TO_MAIN_MENU) {
    SDMDevice* d = nullptr;
    // For a chosen port the result is the number of rows, not 0, so the special codes are tested
    // one by one and the port is taken from d.
    const int pick = MENU_Display_Select_PhysicalHBA_Or_ALL(&d, "HBA Parameters Menu", 1);
    if (pick == TCFX_RETURN_TO_MAIN_MENU || pick == TCFX_RETURN_TO_PREV_MENU) {
      rc = pick;
      break;
    }
    // A selection menu that could not be built would fail the same way again.
    if (pick == TCFX_FAILURE) {
      rc = TCFX_RETURN_TO_MAIN_MENU;
      break;
    }
    if (pick == TCFX_ALL_SELECTED) {
      DisplayAllHBAParamsInfo();
      wait_for_enter();
      continue;
    }
    if (d == nullptr) {
      if (zvmenus::input_ended()) return TCFX_RETURN_TO_MAIN_MENU;
      continue;
    }
    rc = port_menu(d);
  }
  TCLIMenuLogMessage(100, "Display_NVRAM_Settings_HBA_or_All: exit=%d\n", rc);
  return rc;
}

}  // extern "C"
