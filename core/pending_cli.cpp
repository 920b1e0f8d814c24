// Stand-ins for the engine's command-line front end and XML output; their
// owners replace this file. Each answers failure, never success.
#include "core/pending_cli.h"

#include <utility>

extern "C" {

// TODO(pending): owned by the command-line front end of the engine.
pthread_cond_t g_mainWaitCondition = PTHREAD_COND_INITIALIZER;
pthread_mutex_t g_mainWaitConditionMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_t g_coreLoopThreadHandle{};
int bAlderDevice = 0;
// TODO(pending): the request flags of the command-line front end.
int bMenu = 0;
int bAllHBA = 0;
int bUpdateGlobalNVRAM = 0;
// TODO(pending): the host form set at start-up by the command-line front end.
int g_bIsIA64Host = 0;
// TODO(pending): the forced NVRAM load flag of the command-line front end.
int bLoadHBANVRAMForce = 0;

// TODO(pending): the terminal handling of the command-line front end.
int getkey(void) { return -1; }
int get_terminfo(void) { return -1; }
int restore_terminfo(void) { return -1; }

// TODO(pending): the XML report output.
int XML_EmitStatusMessage(int, const char*, int, int, int) { return -1; }
int XML_EmitAliasInfo(SDMDevice*, int, int) { return -1; }
int XML_EmitGetSmartSANFCStatus(SDMDevice*, std::uint8_t, int, int) { return -1; }
int XML_EmitReadAdaptersSerdesParams(SDMDevice*) { return -1; }
int XML_EmitSysGenInfo(int) { return -1; }
// TODO(pending): the XML forms of the parameter, information, target and LUN
// reports.
int XML_EmitHbaParametersSettingInfo(SDMDevice*, HBAParameters*, int, int, int) { return -1; }
int XML_EmitHBAGenInfo(SDMDevice*, int, int) { return -1; }
int XML_EmitHBAInformation(SDMDevice*, int, int) { return -1; }
int XML_EmitDeviceTargetInfo(SDMDevice*, int, int, int, int, int, int) { return -1; }
int XML_EmitSingleTargetInfo(SDMDevice*, SDMTarget*, int, int, int, int) { return -1; }
int XML_EmitLunInfo(SDMDevice*, SDMTarget*, SDMLun*, int, int, int) { return -1; }
int XML_EmitSpecificLunInfo(SDMDevice*, SDMTarget*, SDMLun*, int, int, int) { return -1; }
int XML_EmitHBAHeader(SDMDevice*) { return -1; }
// TODO(pending): the XML boot device elements.
int XML_PrintBootDeviceInfo(SDMDevice*, HBAParameters*, int, int, int) { return -1; }
int XML_PrintBootDeviceUnsupport(SDMDevice*, int, int, const char*, int) { return -1; }
int XML_EmitHBAFooter(SDMDevice*) { return -1; }
// TODO(pending): the XML document frame.
int XML_EmitMainHeader(void) { return -1; }
int XML_EmitMainFooter(void) { return -1; }
int XML_EmitHBAHeaderFooter(SDMDevice*, int, int) { return -1; }

}  // extern "C"

namespace {

// TODO(pending): the terminal handling of the command-line front end: no
// terminal to wait on yet.
int pending_enter_keystroke(void) { return -1; }

zvcli::EnterKeystroke g_enterKeystroke = nullptr;

}  // namespace

extern "C" int TCFX_GetEnterKeystroke(void) {
  return (g_enterKeystroke != nullptr ? g_enterKeystroke : pending_enter_keystroke)();
}

namespace zvcli {

EnterKeystroke set_enter_keystroke(EnterKeystroke call) { return std::exchange(g_enterKeystroke, call); }

}  // namespace zvcli
