#pragma once
// What the core and the engine use of the engine's command-line front end and
// of its XML report output: the wait condition of the worker thread, the
// terminal, the mode flags and the XML emitters.
// TODO(pending): declared by the command-line front end and the XML output
// once built; their owners replace these.
#include <pthread.h>

#include <cstdint>

struct SDMDevice;

extern "C" {

extern pthread_cond_t g_mainWaitCondition;
extern pthread_mutex_t g_mainWaitConditionMutex;
extern pthread_t g_coreLoopThreadHandle;
// Non-zero while the adapter chosen on the command line is an FCoE engine port.
extern int bAlderDevice;
// Non-zero while the engine runs its interactive menus.
extern int bMenu;

// One key from standard input without echo; -1 when the terminal cannot be
// set up.
int getkey(void);
// Save and restore the terminal attributes of standard input; 0 on success.
int get_terminfo(void);
int restore_terminfo(void);
// Waits for the Enter key of a menu pause.
int TCFX_GetEnterKeystroke(void);

int XML_EmitStatusMessage(int status, const char* message, int reboot, int header, int footer);
int XML_EmitAliasInfo(SDMDevice* device, int header, int portAlias);
int XML_EmitGetSmartSANFCStatus(SDMDevice* device, std::uint8_t state, int header, int footer);
int XML_EmitReadAdaptersSerdesParams(SDMDevice* device);
int XML_EmitSysGenInfo(int header);
int XML_EmitDisplayImageMultibootVersion(const char* path, const char* version, int flag);
int XML_EmitDisplayHbaMultibootVersion(SDMDevice* device, const char* version, int header, int footer);
int XML_EmitDisplayHbaCRBInitVersion(SDMDevice* device, const char* version, int mainFlag, int hbaFlag);
int XML_EmitDisplayHbaFFVVersion(SDMDevice* device, const char* version, int mainFlag, int hbaFlag);
int XML_EmitMainHeader(void);
int XML_EmitHBAHeader(SDMDevice* device);
int XML_EmitHBAFooter(SDMDevice* device);

}  // extern "C"
