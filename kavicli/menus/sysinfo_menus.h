#pragma once
// The statistics and general information menus of the interactive mode:
// HBA monitoring, link status and on-chip temperature, each shown when the
// driver and the preferences allow it; the host and adapter inventory, the
// host's fabric topology, the full report of one or all ports and the
// device list refresh.
extern "C" {

int STATISTICS_MENU_Init(void);
// -3 or -5 when left, -1 when the entries cannot be allocated.
int STATISTICS_MENU_Display(void);
int HBA_STATISTICS_Selection(void);
int LINK_STATUS_Selection(void);
int OnChipTemperatureMonitor_Selection(void);
// -3 or -10.
int HBA_TemperatureMonitor_MENU_Display(void);

int SYS_GEN_INFO_MENU_Init(void);
// -3 or -5.
int SYS_GEN_INFO_MENU_Display(void);
// -3, -5, or -1 / -3 without memory.
int Build_SysGeneralInformationMenu(void);
int SYS_GEN_INFO_Display_HostInfo(void);
int SYS_GEN_INFO_Display_Configuration(void);
int SYS_GEN_INFO_Host_Refresh(void);
int SYS_GEN_INFO_Display_Topology(void);

}  // extern "C"
