#pragma once
// The link status menus of the interactive mode: the Link Status Menu with
// the monitor start, the settings menu and its dialogs over the link status
// settings, and the firmware counter resets of chosen ports or of all.
#include "menus/buildmenu.h"
#include "zv/export.h"

extern "C" {

extern MenuItem MAIN_LINK_STATUS_MenuContents[4];
extern MenuItem HBA_RESET_LINK_STATUS_MenuContents[4];
extern MenuItem HBA_LINK_STATUS_CONFIG_MenuContents[7];
extern MenuInfo MENU_LINK_STATUS;
extern MenuInfo MENU_Reset_LINK_STATUS;
extern MenuInfo MENU_HBA_LinkStatusConfigure;

// 0.
int LINK_STATUS_MENU_Init(void);
// -3 or -10.
int Link_Status_Menu_Display(void);
// -3 or -5.
ZV_EXPORT int Reset_Link_Status_Menu_Display(void);
// Every handler below takes no port (the menu engine hands none) and
// answers a navigation code.
int View_Link_Status_SelectHBA(SDMDevice* device);
int Link_Status_Configuration(SDMDevice* device);
int ViewCurrentLinkStatusSettings(SDMDevice* device);
int ResetDefaultLinkStatSettings(SDMDevice* device);
int LinkStatAutoPollSettings(SDMDevice* device);
int LinkStatSamplingRateSettings(SDMDevice* device);
int LinkStatLogFileSettings(SDMDevice* device);
int ResetLinkStatusSpecificHBA(SDMDevice* device);
int ResetLinkStatusOfAllHBAs(SDMDevice* device);

}  // extern "C"
