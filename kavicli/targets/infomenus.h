#pragma once
// The interactive adapter information menu (general information of one port
// or all, the adapter and port aliases, VPD) and the VPD menu.
#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

int HBA_GEN_INFO_MENU_Init(void);
int HBA_INFO_MENU_Display(void);
// The chosen item's code (1 Information, 2 HBA Alias, 3 HBA Port Alias, 4
// VPD, -3, -10), or -1 / -3 when the menu cannot be built.
int MENU_HBA_Information(SDMDevice* device);
// -3 or -5.
int HBA_GEN_INFO_MENU_Display(void);
int HBA_VPD_MENU_Display(void);
int HBA_Alias_MENU_Display(SDMDevice* device);
int HBA_Port_Alias_MENU_Display(SDMDevice* device);

}  // extern "C"
