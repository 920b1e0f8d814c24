#pragma once
// The interactive FCoE Utilities Menu: after a port is chosen, the converged
// port's information, data-center-bridging, statistics and TLV pages, or the
// FCoE engine port's own utility menu; and the MPI configuration table update
// and save screens.
#include <string>

#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

extern MenuInfo MENU_TLVMenu;

int FCoE_UtilityMenu_Display(void);
// The chosen item's code, -8 "Return to Previous Menu", -3 item 0, -1 / -3
// when the menu cannot be built. Both counts get the number of items.
int BuildFCoEUtilityMenu(SDMDevice* device, int* count, int* count2);
int FCoE_Utility_Menu_Init(void);
// -3 or -5.
int CNA_TLV_MENU_Display(SDMDevice* device);
int FCoEDisplayInformationMenu(SDMDevice* device);
int FCoEDisplayTLVDetailsMenu(SDMDevice* device);
int FCoEDisplayTLVRawMenu(SDMDevice* device);
// port null: every adapter.
int FCoEMpiConfigUpdateMenu(SDMDevice* device);
int FCoEMpiConfigTableSaveMenu(SDMDevice* device);
int BuildFCoEMainMenu(void);

}  // extern "C"

namespace zvsettings {

// The name the MPI table is saved under: the extension of the base name
// becomes "dat" (a dot in a directory name stays), a base name without one
// gets ".dat". False when the result would not fit in limit bytes with its
// end.
bool mpi_save_name(const char* typed, std::string* out, std::size_t limit);

}  // namespace zvsettings
