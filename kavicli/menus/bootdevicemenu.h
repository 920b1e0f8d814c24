#pragma once
// The "Boot Device" dialogue of the interactive mode: a port, its boot
// settings shown or edited (primary and alternate boot devices and the
// selectable-boot switch; on an IA-64 host the primary device and the
// selective-LUN switch), the edits written to NVRAM on "Commit Changes".
#include <cstdint>

#include "settings/bootdevice.h"

struct SDMDevice;

extern "C" {

int HBA_BOOT_DEVICE_MENU_Init(void);
// The main menu's "Boot Device" row (its argument is not used): -3 or -5.
int HBA_BOOT_DEVICE_MENU_Display(SDMDevice* unused);
// 1 display, 2 configure, -3 or -10.
int MENU_BuildBootDeviceMenu(SDMDevice* device);
// A boot type (0 primary, 1-3 alternates, 4 the switch), -31 commit, -3, -5 or -10.
int MENU_BuildBootDeviceSelectionTypeMenu(SDMDevice* device);
int MENU_BuildEFIBootDeviceSelectionTypeMenu(SDMDevice* device);
// -3, -5 or -8.
int Menu_ConfigureBootDeviceSelection(SDMDevice* device, HBAParameters* info, std::int32_t bootType);
int Menu_ConfigureEFIBootDeviceSelection(SDMDevice* device, HBAParameters* info, std::int32_t bootType);
// -8 or -3.
int EnableSelectableBootMenu(SDMDevice* device, HBAParameters* info);
int EnableSelectiveLUNEFIBootMenu(SDMDevice* device, HBAParameters* info);
int Menu_SaveBootDeviceConfiguration(SDMDevice* device, HBAParameters* info, std::int32_t bootType);
// 0, or the failing status.
int Set_Boot_Device(SDMDevice* device, HBAParameters* info, SDMBootDevice* list);

}  // extern "C"
