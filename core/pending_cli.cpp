// Stand-ins for the engine's command-line front end and XML output; their
// owners replace this file. Each answers failure, never success.
#include "core/pending_cli.h"

extern "C" {

// TODO(pending): owned by the command-line front end of the engine.
pthread_cond_t g_mainWaitCondition = PTHREAD_COND_INITIALIZER;
pthread_mutex_t g_mainWaitConditionMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_t g_coreLoopThreadHandle{};
int bAlderDevice = 0;
int bMenu = 0;

// TODO(pending): the terminal handling of the command-line front end.
int getkey(void) { return -1; }
int get_terminfo(void) { return -1; }
int restore_terminfo(void) { return -1; }
// Answers at once, as no key could be read.
int TCFX_GetEnterKeystroke(void) { return -1; }

// TODO(pending): the XML report output.
int XML_EmitStatusMessage(int, const char*, int, int, int) { return -1; }
int XML_EmitAliasInfo(SDMDevice*, int, int) { return -1; }
int XML_EmitGetSmartSANFCStatus(SDMDevice*, std::uint8_t, int, int) { return -1; }
int XML_EmitReadAdaptersSerdesParams(SDMDevice*) { return -1; }
int XML_EmitSysGenInfo(int) { return -1; }
int XML_EmitDisplayImageMultibootVersion(const char*, const char*, int) { return -1; }
int XML_EmitDisplayHbaMultibootVersion(SDMDevice*, const char*, int, int) { return -1; }
int XML_EmitDisplayHbaCRBInitVersion(SDMDevice*, const char*, int, int) { return -1; }
int XML_EmitDisplayHbaFFVVersion(SDMDevice*, const char*, int, int) { return -1; }
int XML_EmitMainHeader(void) { return -1; }
int XML_EmitHBAHeader(SDMDevice*) { return -1; }
int XML_EmitHBAFooter(SDMDevice*) { return -1; }

}  // extern "C"
