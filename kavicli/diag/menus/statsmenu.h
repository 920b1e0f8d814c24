#pragma once
// The statistics and temperature menus of the interactive mode: the HBA
// Statistics and Reset Statistics menus, the two settings menus over the
// one monitor settings table, their dialogs, and the port choices that
// start the statistics and temperature monitors on the worker.
#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

extern MenuItem HBA_HBASTATISTICS_MenuContents[4];
extern MenuItem HBA_RESET_STATISTICS_MenuContents[4];
extern MenuItem HBA_STATISTICS_CONFIG_MenuContents[7];
extern MenuInfo MENU_HBAStatistics;
extern MenuInfo MENU_HBAResetStatistics;
extern MenuInfo MENU_HbaStatisticsConfigure;

int HBA_STATISTICS_MENU_Init(void);
// -3 or -10.
int HBA_STATISTICS_MENU_Display(void);
// -3 or -5.
int HBA_RESET_STATISTICS_MENU_Display(void);
// The settings menus: -3 or -5.
int HBA_Statistic_Configuration(SDMDevice* device);
int HBA_OnChipThermalTemperatureSettings(SDMDevice* device);
int HandleStatsMenuSelection(MenuInfo* menu, int index, SDMDevice* device);
// Port choice and monitor: -3 or -5.
int HBA_VIEW_STATISTICS_SelectHBA(SDMDevice* device);
int HBA_DisplayOnChipThermalTemperatureInfo(SDMDevice* device);
// 0, -3, -5 or -10.
int HBA_RESET_STATISTICS_SelectHBA(SDMDevice* device);
// -5.
int HBA_RESET_STATISTICS_AllHBAs(SDMDevice* device);
int ViewCurrentStatSettings(SDMDevice* device);
int ViewCurrentThermalTempSettings(SDMDevice* device);
int ResetDefaultStatSettings(SDMDevice* device);
// -8 or -3 (-1 when the menu cannot be built).
int AutoPollSettings(SDMDevice* device);
int SamplingRateSettings(SDMDevice* device);
int LowAlarmTriggerSettings(SDMDevice* device);
int HighAlarmTriggerSettings(SDMDevice* device);
// 0 or -8; the refusal's code when the name is refused.
int LogFileSettings(SDMDevice* device);

}  // extern "C"
