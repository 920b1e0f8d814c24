#pragma once
// The interactive switch menu: scan the fabric, pick a switch, show its
// information, change its IP configuration or its admin password.
#include "fabric/topology.h"
#include "menus/buildmenu.h"

extern "C" {

extern MenuInfo MENU_SwitchUtility;

// The last status: -3 when the operator leaves for the main menu.
int SWITCH_MENU_Display(void);
int SWITCH_MENU_Init(void);
int SwitchHandleSelection(MenuInfo* menu, int index, InterConnectElement* sw);
// -8 with the chosen switch, -3 for item 0, -1 without memory.
int MENU_Display_Select_FCSwitch(InterConnectElement** selection);
int MenuDisplayFCSwitchInformation(InterConnectElement* sw);
int MenuSetFCSwitchIP(InterConnectElement* sw);
int MenuSetFCSwitchPassword(InterConnectElement* sw);
int MenuDisplaySwitchInformation(void);
int MenuSetSwitchSettings(void);

}  // extern "C"
