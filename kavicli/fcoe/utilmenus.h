#pragma once
// The FCoE engine's interactive front: the FCoE Utilities Menu of an engine
// port, the Stats Menu with its per-family submenus, and the confirmed
// firmware update and reset.
struct SDMDevice;

extern "C" {

// The chosen item's value (1 update, 2 stats, 3 logs, 4 reset, 5
// diagnostics, 6 panic log), -3 main menu, -8 previous, -1 without memory.
// count and size get the item count (size only when an action was chosen).
int BuildAlderUtilityMenu(SDMDevice* device, int* count, int* size);
// 1 ASIC, 2 CPU, 3 Ethernet, 4 FC, 5 network interface; -3, -10, -1.
int BuildAlderMonitoringMenu(SDMDevice* device);
int AlderMonitoringMenu(SDMDevice* device);
int AlderLogsMenu(SDMDevice* device);
int AlderResetChipMenu(SDMDevice* device);
int AlderFirmwareUpdateMenu(SDMDevice* device);
// A whole utilities dialogue: -3, -10 or -13.
int Alder_Utility_Menu_Display(void);
int Alder_Utility_Menu_Init(void);

}  // extern "C"
