#pragma once
// The "HBA Parameters" dialogue of one port: the parameters menu, the
// configure menu of the port's chip family, its editors (they only record
// pending keyword values) and "Commit Changes", which writes them to NVRAM.
#include <cstdint>

#include "fcmodel/engine/drivertests.h"
#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

// The record the editors read their current values from; refreshed from the
// adapter each time the configure menu is entered.
extern HBAParameters HbaParameters;
extern HBAParamsStructErrorFlags hbaParamsErrorFlags;
// 1 once an editor recorded a value since the configure menu was entered.
extern std::int32_t bConfigUpdate;
extern MenuInfo MENU_HbaConfigure;

// 1 display, 2 configure, 3 restore defaults, -3 or -10.
int MENU_HBA_Parameters(SDMDevice* device);
// -3 or -5.
int ConfigHBAParameters(SDMDevice* device);
// -3 or -5; -10 without a port.
int ConfigParamsMenu(SDMDevice* device);
// The item's handler called with the port.
int HandleSelection(MenuInfo* menu, int index, SDMDevice* device);
// Always -5.
int CommitChangesMenu(SDMDevice* device);
int SET_HBA_PARAMS_MENU_Display(void);
void SET_HBA_PARAMS_InitializeParamTable(void);
int GetAdapterNVRAMParameters(SDMDevice* device);
int SET_HBA_PARAMS_MENU_Init(void);
int HBA_SETTINGS_MENU_Display(void);

// ---- the editors: -8 done, -3 back to the main menu, -1 no memory, 0 after
// the read-only notice of some number editors.
int ConnectionOptionsMenu(SDMDevice* device);
int DataRateMenu(SDMDevice* device);
int FrameSizeMenu(SDMDevice* device);
int EnableHardLoopIDMenu(SDMDevice* device);
int HardLoopIDMenu(SDMDevice* device);
int ResetDelayMenu(SDMDevice* device);
int EnableHostAdapterBIOSMenu(SDMDevice* device);
int EnableFCTapeSupportMenu(SDMDevice* device);
int OperationModeMenu(SDMDevice* device);
int InterruptDelayTimerMenu(SDMDevice* device);
int ExecutionThrottleMenu(SDMDevice* device);
int EnableExtendedLoggingMenu(SDMDevice* device);
int LoginRetryCountMenu(SDMDevice* device);
int EnableLipResetMenu(SDMDevice* device);
int PortDownRetryCountMenu(SDMDevice* device);
int EnableLIPFullLoginMenu(SDMDevice* device);
int LinkDownTimeoutMenu(SDMDevice* device);
int EnableTargetResetMenu(SDMDevice* device);
int MaxLunsPerTargetMenu(SDMDevice* device);
int EnableReceiveOutOfOrderFrameMenu(SDMDevice* device);
int EnableLRMenu(SDMDevice* device);
int DescendingLoopIDSearchMenu(SDMDevice* device);

}  // extern "C"
