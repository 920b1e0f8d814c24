#pragma once
// The statistics menu of the interactive mode: HBA monitoring, link status
// and on-chip temperature, each shown when the driver and the preferences
// allow it.
extern "C" {

int STATISTICS_MENU_Init(void);
// -3 or -5 when left, -1 when the entries cannot be allocated.
int STATISTICS_MENU_Display(void);
int HBA_STATISTICS_Selection(void);
int LINK_STATUS_Selection(void);
int OnChipTemperatureMonitor_Selection(void);
// -3 or -10.
int HBA_TemperatureMonitor_MENU_Display(void);

}  // extern "C"
