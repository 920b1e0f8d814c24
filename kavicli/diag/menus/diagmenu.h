#pragma once
// The diagnostics menus of the interactive mode: the port choice, the
// per-port menu by chip family, the loopback and read/write buffer test
// menus with their option prompts, and the start of a test on the worker.
// The menus only edit the option table and the device exclusion list; the
// tests themselves belong to diag/tests.
#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

extern MenuInfo MENU_DiagTest;
extern MenuInfo MENU_DiagLoopbackShort;
extern MenuInfo MENU_DiagLoopbackLong;
extern MenuInfo MENU_DiagRWBuffer;
extern MenuInfo MENU_DiagConfirm;

// 0; sets up the transceiver details menu.
int DIAG_MENU_Init(void);
// -3 or -5.
int DIAG_MENU_Display(void);
// One port choice and its per-port menu: -3, -5 or -10.
int MENU_HBA_Diagnostics_Display(void);
// 1 loopback, 2 read/write buffer, 3 transceiver details, -3, -10; -1 or -3
// when the menu cannot be built.
int MENU_Build_DiagnosticsMenu(SDMDevice* device);
int LoopBackTest(SDMDevice* device);
int ReadWriteBufferTest(SDMDevice* device);
// -3 or -5.
int SelectVariables(SDMDevice* device, const char* testName);

int DisplayCurrentVariables(SDMDevice* device);
int RestoreVariablesToDefault(SDMDevice* device);
int CustomizeVariables(SDMDevice* device);
int StartDiagnosticsMenuTest(SDMDevice* device);
// 0 after a test; -11 no targets, -15 every target excluded.
int RunDiagTest(SDMDevice* device);
int ApplyChanges(SDMDevice* device);

// The option prompts: 0 after a stored change, -3 main menu, -10 previous
// menu, -5 when the prompt refuses to run, -1 or -3 when memory runs out.
int PromptDataPattern(SDMDevice* device);
int PromptDataSize(SDMDevice* device);
int PromptTestCount(void);
int PromptTestIncrement(void);
int PromptOnErrorPolicy(SDMDevice* device);
int EnableDisableTestContinuousMode(SDMDevice* device);
int SelectLoopbackTypeMenu(SDMDevice* device);
int SelectDevicesForReadWriteBufferTest(SDMDevice* device);

}  // extern "C"

namespace zvdiagmenu {

// The loopback type the menus start a port with: 2 without a port or for
// chip families up to 11, 0 for family 12, 3 or 2 (point to point or not)
// for families 17 and 26, else 4.
unsigned menu_default_loopback_type(SDMDevice* device);

}  // namespace zvdiagmenu
