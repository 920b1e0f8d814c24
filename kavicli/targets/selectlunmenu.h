#pragma once
// The interactive Selective LUNs menus: a port whose targets are bound by
// port name, then the views of its LUN settings and the enabling or
// disabling of one LUN (collected, then committed together), one target or
// every target.
#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

extern MenuInfo MENU_HbaSelectiveLuns;

int SELECTIVE_LUNS_MENU_Init(void);
int SELECTIVE_LUNS_MENU_Display(void);
int Selectiveluns_SelectHBA(void);
int Selectiveluns_MainMenu(SDMDevice* device);
int ViewALun(SDMDevice* device);
int ViewAllLuns(SDMDevice* device);
int EnableDisableThisLun(SDMDevice* device);
int EnableDisableAllLuns(SDMDevice* device);

}  // extern "C"
