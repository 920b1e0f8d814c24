#pragma once
// The interactive face of the driver feature settings: the Driver Settings
// Menu of one port (which targets the driver presents and how it binds them,
// with the guarded switch to binding by port ID), and the Configure Features
// tree entered through SetHBAFeatureListFromMenu.
#include "menus/buildmenu.h"
#include "zv/export.h"

struct SDMDevice;

extern "C" {

extern MenuInfo MENU_ThisMenu;
extern MenuItem* currMenuContents;

int FEATURES_MENU_Init(void);
int FEATURE_MENU_Display(void);
// 0, -1 (no port, or no item array) or -3 (an item text could not be had).
int Build_HBA_Feature_Menu(SDMDevice* device);

ZV_EXPORT int SetHBAFeatureListFromMenu(SDMDevice* device);
int SelectAndSetFeatures(SDMDevice* device);
int DisplayCurrentConfigVariables(SDMDevice* device);
int RestoreConfigVariablesToDefault(SDMDevice* device);
int ConfigureFeatureOptions(SDMDevice* device);
int StartSetFeaturesFromMenu(SDMDevice* device);
int ApplyChangesToConfiguration(SDMDevice* device);
int EnableDisablePersistentPlusNew(SDMDevice* device);
int EnableDisablePersistentOnly(SDMDevice* device);
int EnableDisableNewOnly(SDMDevice* device);
int EnableDisableBindByWorldWidePortName(SDMDevice* device);
int EnableDisableBindByPortID(SDMDevice* device);

}  // extern "C"
