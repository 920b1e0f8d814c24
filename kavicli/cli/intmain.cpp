// The interactive shell: reads the menu control file, builds the main menu
// from the rows it leaves on, sets up the feature menus and runs the main
// menu until "Exit".
#include <clocale>

#include "cli/interruption.h"
#include "cli/menucontrol.h"
#include "cli/shell.h"
#include "cli/startup.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "diag/menus/diagmenu.h"
#include "fcoe/utilmenus.h"
#include "fabric/qos_menus.h"
#include "fabric/vport_menus.h"
#include "fabric/switch_menus.h"
#include "menus/bootdevicemenu.h"
#include "menus/buildmenu.h"
#include "menus/flashmenus.h"
#include "menus/hbaparams.h"
#include "menus/menuutil.h"
#include "menus/nvrammenus.h"
#include "menus/paramsmenu.h"
#include "settings/adapterbeacon.h"
#include "settings/fcoemenu.h"
#include "settings/featuremenu.h"
#include "menus/sysinfo_menus.h"
#include "settings/iidmamenu.h"
#include "targets/bindmenu.h"
#include "targets/infomenus.h"
#include "targets/listmenus.h"
#include "targets/selectlunmenu.h"

namespace {

bool leaves_menu(int rc) { return rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU; }

}  // namespace

extern "C" {

int TCFX_Interactive(void) {
  std::setlocale(LC_ALL, "");
  if (InitMenus() != 0) return -1;
  for (;;) {
    const int rc = TCFX_DisplayMainMenu();
    if (rc == TCFX_QUIT) break;
    // The main menu refuses 0, the prompts' answer at the end of input: with
    // nobody left to type, showing it again would never end.
    if (zvmenus::input_ended()) break;
  }
  DeInitMenus();
  // A signal that came as the shell ended still ends it by that signal.
  zvcli::honour_interrupt();
  return 0;
}

int InitMenus(void) {
  TCLIMenuLogMessage(100, "InitMenus: Enter");
  const char* file = GetMenuConfigFileName();
  TCLIMenuLogMessage(100, "InitMenus: Menu Config file=%s", file != nullptr ? file : "");
  // Each start reads the file afresh: what an earlier start's rules switched
  // off must not outlive it.
  zvcli::reset_menu_control_list();
  MC_ParseConfigFile(file);
  if (MAIN_MENU_Init() != 0) {
    TCLILogMessage(3, "Main Menu Init FAILED!\n");
    return -1;
  }
  using Init = int (*)(void);
  static const Init kInits[] = {
      SYS_GEN_INFO_MENU_Init,
      HBA_PARAMS_MENU_Init,
      HBA_GEN_INFO_MENU_Init,
      HBA_TARGETS_MENU_Init,
      HBA_LUN_LIST_MENU_Init,
      SET_HBA_PARAMS_MENU_Init,
      SET_HBA_TARGET_PERSIST_MENU_Init,
      SELECTIVE_LUNS_MENU_Init,
      HBA_BOOT_DEVICE_MENU_Init,
      FEATURES_MENU_Init,
      HBA_UTILITY_MENU_Init,
      HBA_UPDATE_BIOS_FCODE_MENU_Init,
      HBA_UPDATE_NVRAM_MENU_Init,
      TOGGLE_FLASH_HBA_LED_MENU_Init,
      DIAG_MENU_Init,
      STATISTICS_MENU_Init,
      HBA_IIDMA_MENU_Init,
      DISPLAY_HELP_MENU_Init,
  };
  for (Init init : kInits) init();
  TCLIMenuLogMessage(100, "InitMenus: exit 0");
  return 0;
}

int DeInitMenus(void) {
  MAIN_MENU_DeInit();
  return 0;
}

int TCFX_DisplayMainMenu(void) { return MAIN_MENU_Display(); }

int TCFX_DisplaySysGenInfo(SDMDevice*) { return SYS_GEN_INFO_MENU_Display(); }

int TCFX_DisplayHBAGenInfo(SDMDevice*) {
  int rc = 0;
  do rc = HBA_GEN_INFO_MENU_Display();
  while (!leaves_menu(rc));
  return rc;
}

int TCFX_DisplayHBAParamSettings(SDMDevice*) { return HBA_PARAMS_MENU_Display(); }
int TCFX_DisplayHBALunList(SDMDevice*) { return HBA_LUN_LIST_MENU_Display(); }
int TCFX_TargetLinkSpeedMenu(SDMDevice*) { return HBA_IIDMA_MENU_Display(); }
int TCFX_SetTargetsPersistentBinding(SDMDevice*) { return SET_HBA_TARGET_PERSIST_MENU_Display(); }
int TCFX_SelectiveLuns(SDMDevice*) { return SELECTIVE_LUNS_MENU_Display(); }
int TCFX_SelectBootDevice(SDMDevice*) { return HBA_BOOT_DEVICE_MENU_Display(nullptr); }
int TCFX_ConfigFeatures(SDMDevice*) { return FEATURE_MENU_Display(); }
int TCFX_Utilities(SDMDevice*) { return HBA_UTILITY_MENU_Display(); }
int TCFX_FlashBeacon(SDMDevice*) { return FlashBeacon_Menu_Display(); }
int TCFX_Diagnostics(SDMDevice*) { return DIAG_MENU_Display(); }
int TCFX_Statistics(SDMDevice*) { return STATISTICS_MENU_Display(); }
int TCFX_SwitchMenu(SDMDevice*) { return SWITCH_MENU_Display(); }
int TCFX_Virtual(SDMDevice*) { return Virtual_Menu_Display(); }
int TCFX_QoS(SDMDevice*) { return HBA_QOS_MENU_Display(); }
int TCFX_FCoE(SDMDevice*) { return FCoE_UtilityMenu_Display(); }
int TCFX_DisplayHelpOnUsage(SDMDevice*) { return DISPLAY_HELP_MENU_Display(); }
int TCFX_MainMenuQuit(SDMDevice*) { return MAIN_MENU_Handle_Quit(); }

int TCFX_DisplayHBATargetInfo(SDMDevice*) { return HBA_TARGETS_MENU_Display(); }
int TCFX_SetHBAsParameters(SDMDevice*) { return HBA_SETTINGS_MENU_Display(); }
int TCFX_UpdateHBABios_Fcode(SDMDevice*) { return HBA_BIOS_FCODE_UTILITY_MENU_Display(); }
int TCFX_SetHBAsPersistentBinding(SDMDevice*) { return 0; }
int TCFX_UpdateHBAsNVRAM(SDMDevice*) { return 0; }
int TCFX_UpdateHBAsDriver(SDMDevice*) { return 0; }

}  // extern "C"
