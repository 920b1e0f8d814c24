#pragma once
// What the core and the engine use of the engine's command-line front end and
// of its XML report output: the wait condition of the worker thread, the
// terminal, the mode flags and the XML emitters.
// TODO(pending): declared by the command-line front end and the XML output
// once built; their owners replace these.
#include <pthread.h>

#include <cstdint>

struct SDMDevice;
struct SDMTarget;
struct SDMLun;
struct HBAParameters;

extern "C" {

extern pthread_cond_t g_mainWaitCondition;
extern pthread_mutex_t g_mainWaitConditionMutex;
extern pthread_t g_coreLoopThreadHandle;
// Non-zero while the adapter chosen on the command line is an FCoE engine port.
extern int bAlderDevice;
// Set in interactive menu mode: reports then wait for Enter after each port.
extern int bMenu;
// Set when the command applies to every adapter port.
extern int bAllHBA;
// Set when a port's NVRAM is to be updated from a global NVRAM file.
extern int bUpdateGlobalNVRAM;
// Set at start-up on an IA-64 host: boot settings then take their EFI form.
extern int g_bIsIA64Host;
// Set when the command forces an NVRAM load past the adapter and subsystem
// checks.
extern int bLoadHBANVRAMForce;

// Waits until Enter is pressed; 0, or -1 when there is no terminal to wait on.
int TCFX_GetEnterKeystroke(void);

// One key from standard input without echo; -1 when the terminal cannot be
// set up.
int getkey(void);
// Save and restore the terminal attributes of standard input; 0 on success.
int get_terminfo(void);
int restore_terminfo(void);

int XML_EmitStatusMessage(int status, const char* message, int reboot, int header, int footer);
int XML_EmitAliasInfo(SDMDevice* device, int header, int portAlias);
int XML_EmitGetSmartSANFCStatus(SDMDevice* device, std::uint8_t state, int header, int footer);
int XML_EmitReadAdaptersSerdesParams(SDMDevice* device);
int XML_EmitSysGenInfo(int header);
int XML_EmitMainHeader(void);
int XML_EmitMainFooter(void);
int XML_EmitHBAHeaderFooter(SDMDevice* device, int header, int footer);
// The XML forms of the parameter, general information, target and LUN
// reports.
int XML_EmitHbaParametersSettingInfo(SDMDevice* device, HBAParameters* params, int selector, int header, int footer);
int XML_EmitHBAGenInfo(SDMDevice* device, int document, int portElement);
int XML_EmitHBAInformation(SDMDevice* device, int document, int portElement);
int XML_EmitDeviceTargetInfo(SDMDevice* device, int unused, int document, int hbaWrapper, int targetWrappers,
                             int status, int view);
int XML_EmitSingleTargetInfo(SDMDevice* device, SDMTarget* target, int document, int hbaWrapper, int targetWrapper,
                             int view);
int XML_EmitLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int document, int hbaWrapper,
                    int targetWrapper);
int XML_EmitSpecificLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int document, int hbaWrapper,
                            int targetWrapper);
int XML_EmitHBAHeader(SDMDevice* device);
// The boot device element of one port, and the one of a refused port (with a
// status carrying the message when asked).
int XML_PrintBootDeviceInfo(SDMDevice* device, HBAParameters* params, int mode, int header, int hbaHeader);
int XML_PrintBootDeviceUnsupport(SDMDevice* device, int header, int hbaHeader, const char* message, int status);
int XML_EmitHBAFooter(SDMDevice* device);

}  // extern "C"

namespace zvcli {

// The wait for Enter, replaceable so tests count the pauses; returns the
// previous call, and null puts the built-in one back.
using EnterKeystroke = int (*)(void);
EnterKeystroke set_enter_keystroke(EnterKeystroke call);

}  // namespace zvcli
