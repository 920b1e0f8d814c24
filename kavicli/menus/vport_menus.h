#pragma once
// The virtual port selection menus: pick one virtual port of a physical
// port, mark several, pick those whose QoS is set, or edit the names
// proposed for new virtual ports; and the two displays that show them.
#include <cstdint>

#include "menus/buildmenu.h"

extern "C" {

// Result codes of these menus, besides those of the menu engine.
#define TCFX_NO_VPORTS (-25)
#define TCFX_APPLY_QOS (-27)
#define TCFX_NONE_MARKED (-30)
#define TCFX_PROCEED (-31)

// allOption: offer an entry for all virtual ports.
int MENU_Display_VPorts_Selection(SDMDevice* physical, AdapterEntry** out, const char* title, std::int32_t allOption);
int MENU_Display_VPorts_Selection_Old(SDMDevice* physical, AdapterEntry** out, const char* title);
int MENU_Display_VPorts_QoS_Selection(SDMDevice* physical, AdapterEntry** out, const char* title,
                                      std::int32_t unused);
// mode 1: a select-all entry; 2: select-all and Proceed; other: neither.
int MENU_Display_MultiVPorts_Selection(SDMDevice* physical, AdapterEntry** out, const char* title, std::int32_t mode);
// The proposed names of new virtual ports, each byte editable.
int MENU_VPortsDisplayMenu(SDMDevice* physical, const char* title);

// The virtual ports the driver reports for the physical port; the number
// listed when one was chosen.
int MENU_Display_Select_Virtual_HBA(SDMDevice* physical, SDMDevice** out, const char* title);
int MENU_Display_Select_Phys_Virtual_HBA(SDMDevice* physical, SDMDevice** out, const char* title);
// The ports of the given port's adapter with an entry for all of them;
// command 10 or 11 leaves ports whose option-ROM update is refused
// unnumbered.
int MENU_DisplayAdapterPortSelection(SDMDevice* device, SDMDevice** out, const char* title, std::int32_t command);

void MENU_DisplayMenuSelectableVirtualHBA(SDMDevice* device, MenuInfo* menu);
void MENU_DisplaySelectableVirtualHBAMenuWithQoS(SDMDevice* device, MenuInfo* menu, std::int32_t unused);

}  // extern "C"
