#pragma once
// The interactive virtual port and virtual fabric screens: pick a physical
// port, then view, create, delete, bind and unbind its virtual ports, view
// the fabrics' bound ports and set a fabric's QoS priority; a refresh of the
// configuration is offered after a change.
#include <cstdint>

struct SDMDevice;

extern "C" {

// Set after a creation, deletion or fabric priority change made here;
// cleared by a refresh of the device list.
extern std::int32_t g_bVirtualPortConfigChanged;

int Virtual_Menu_Display(void);
int BuildVirtualFabricMenu(SDMDevice* device, std::int32_t* count, std::int32_t* chosenCount);
int HBA_VPort_MENU_Display(SDMDevice* device);
int MENU_BuildVirtualPortMenu(SDMDevice* device);
int ListVirtualPortsSelectionMenu(SDMDevice* device);
int ListVirtualPortsMenu(SDMDevice* device);
int CreateVirtualPortsSelectionMenu(SDMDevice* device);
int GetMaxvPortsCreateMenu(SDMDevice* device);
int BuildAdapterGenerateVPortsMenu(SDMDevice* device);
int DeleteVirtualPortsSelectionMenu(SDMDevice* device);
int DeleteVirtualPortsMenu(SDMDevice* device);
// request 4 bind, 5 unbind.
int vSANsConfigMenu(SDMDevice* device, int request);
int VSAN_MENU_Display(SDMDevice* device);
int BuildvSANMenu(SDMDevice* device, const char* title);
// A fabric's ID (its priority in *priority), -10 or -3.
int vSANsDisplayMenu(SDMDevice* device, std::int32_t* priority, int request, const char* title);
// Reached from no menu: a virtual port's own menu (view, bind, unbind) and
// the create menu with default or typed names.
int ConfigureVirtualPortsMenu(SDMDevice* device);
int BuildVPortConfigMenu(SDMDevice* device);
int CreateVirtualPortsMenu(SDMDevice* device);
int HBA_NPIV_MENU_Init(void);

}  // extern "C"
