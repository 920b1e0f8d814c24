#pragma once
// The DCE statistics menus of a converged port: its options (refresh
// count, sampling interval, display type), their display and the start of
// the monitor on the worker.
struct SDMDevice;

extern "C" {

// -3 or -10.
int CnaDiagnosticsMenu(SDMDevice* device);
// The chosen item's value (1-5), -3, -10; -1 or -3 when it cannot be built.
int BuildCnaStatisticsConfigMenu(SDMDevice* device);
int DisplayCurrentStatSettingsMenu(void);
// -8 after a change, -3 for 0, -1 or -3 when it cannot be built.
int StatisticsAutoPollSettingsMenu(void);
// 0 after a change (-3 when no answer will come).
int StatisticsSamplingRateSettingsMenu(SDMDevice* device);
// 1-3, -3, -5; -1 or -3 when it cannot be built.
int BuildCnaStatisticDetailsMenu(SDMDevice* device);

}  // extern "C"
