#pragma once
// The interactive way to see and change the FCoE engine's parameters: the
// display-or-configure choice, the engine port, the configure menu with its
// editors and the save.
#include <cstdint>

#include "fcoe/alder.h"
#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

// 1 when an editor took a value since the configure menu opened or the last
// save.
extern std::int32_t gAlderConfigUpdate;

// An item handler of the parameter menus.
typedef int (*AlderParamHandler)(SDMDevice* device, AlderParams* params, int enginePort);

// 1 display, 2 configure, -10 previous, -3 main menu.
int MENU_Alder_Parameters(SDMDevice* device);
// The engine port (0 or 1; 1 or 2 with numbering), -10 or -3.
int AlderPortSelectionTypeMenu(SDMDevice* device, int numbering);
// -3 or -5.
int ConfigAlderParametersMenu(SDMDevice* device, int enginePort);
int BuildAlderParametersMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderParamsActionMenu(SDMDevice* device, AlderParams* params, int enginePort);
// Calls the handler of entry index of handlers.
int Menu_AlderHandleSelection(const AlderParamHandler* handlers, int index, SDMDevice* device, AlderParams* params,
                              int enginePort);

// Editors: -8 after a choice or "Return to Previous Menu", -3 for item 0.
int AlderPortTypeMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderPauseTypeMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderFCoEConfigMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderFCoECOSMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderRetryCountMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderFwUpdateTimeOutMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderTimeOutMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderPriorityPauseMaskMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderFCMapMenu(SDMDevice* device, AlderParams* params, int enginePort);
int AlderPortSelectionMenu(SDMDevice* device, AlderParams* params, int enginePort);
// -5.
int AlderApplyChangesMenu(SDMDevice* device, AlderParams* params, int enginePort);

// The parameters of an engine port from the adapter parameters menu:
// display or configure on a chosen engine port until -3 or -10.
int AlderParametersPortMenu(SDMDevice* device);

}  // extern "C"
