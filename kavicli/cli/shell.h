#pragma once
// The interactive shell of the Fibre Channel engine: its main menu built from
// the menu control file, the entry operations of the main menu's rows, and
// the Help and Utilities menus it offers itself.
#include "zv/export.h"

struct SDMDevice;

extern "C" {

// 0 after "Exit" (or at the end of standard input); -1 when the menus cannot
// be set up.
ZV_API int TCFX_Interactive(void);
// 0; -1 when the main menu cannot be built.
int InitMenus(void);
int DeInitMenus(void);
// Shows the main menu once and runs the chosen row; its result.
int TCFX_DisplayMainMenu(void);

// ---- the entry operations of the main menu's rows (the argument is ignored)
int TCFX_DisplaySysGenInfo(SDMDevice* unused);
int TCFX_DisplayHBAGenInfo(SDMDevice* unused);
int TCFX_DisplayHBAParamSettings(SDMDevice* unused);
int TCFX_DisplayHBALunList(SDMDevice* unused);
int TCFX_TargetLinkSpeedMenu(SDMDevice* unused);
int TCFX_SetTargetsPersistentBinding(SDMDevice* unused);
int TCFX_SelectiveLuns(SDMDevice* unused);
int TCFX_SelectBootDevice(SDMDevice* unused);
int TCFX_ConfigFeatures(SDMDevice* unused);
int TCFX_Utilities(SDMDevice* unused);
int TCFX_FlashBeacon(SDMDevice* unused);
int TCFX_Diagnostics(SDMDevice* unused);
int TCFX_Statistics(SDMDevice* unused);
int TCFX_SwitchMenu(SDMDevice* unused);
int TCFX_Virtual(SDMDevice* unused);
int TCFX_QoS(SDMDevice* unused);
int TCFX_FCoE(SDMDevice* unused);
int TCFX_DisplayHelpOnUsage(SDMDevice* unused);
int TCFX_MainMenuQuit(SDMDevice* unused);
// Entry operations that stand in no menu table.
int TCFX_DisplayHBATargetInfo(SDMDevice* unused);
int TCFX_SetHBAsParameters(SDMDevice* unused);
int TCFX_UpdateHBABios_Fcode(SDMDevice* unused);
int TCFX_SetHBAsPersistentBinding(SDMDevice* unused);
int TCFX_UpdateHBAsNVRAM(SDMDevice* unused);
int TCFX_UpdateHBAsDriver(SDMDevice* unused);

// ---- Help menu
int DISPLAY_HELP_MENU_Init(void);
// -3 or -5.
int DISPLAY_HELP_MENU_Display(void);
// Each shows its text, waits for Enter and returns -10.
int DISPLAY_HELP_ShowData(SDMDevice* unused);
int DISPLAY_HELP_Version(SDMDevice* unused);
int DISPLAY_Exit_Codes(SDMDevice* unused);

// ---- Utilities menu (built from the adapters present each time it is shown)
int HBA_UTILITY_MENU_Init(void);
// -3 or -5.
int HBA_UTILITY_MENU_Display(void);
// -3, -5; -1 or -3 when the menu cannot be built.
int BuildUtilityMenu(void);
int HBA_UTILITY_UpdateDriver(void);
int MenuSetSolarisExtendedLogging(void);
int HBA_UPDATE_WINDRIVER_MENU_Init(void);

}  // extern "C"

namespace zvcli {

// The Utilities menu's entries as BuildUtilityMenu chooses them for a set of
// chip types (and whether a port with an updatable EDC chip is present),
// labels in menu order ("NULL Menu Item" first, "Return to Previous Menu"
// last).
struct UtilityEntry {
  const char* label;
  int (*handler)(SDMDevice*);
};
int utility_entries(const int* chipTypes, int count, UtilityEntry* out, int room, bool edcChip = false);

}  // namespace zvcli
