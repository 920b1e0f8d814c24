#pragma once
// What the core and the engine use of the engine's command-line front end and
// of its XML report output: the wait condition of the worker thread, the
// terminal, the mode flags and the XML emitters.
// TODO(pending): declared by the command-line front end and the XML output
// once built; their owners replace these.
#include <pthread.h>

#include <cstdint>

struct SDMDevice;
struct DiagTestResult;
struct DiagRWBufferTestResult;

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

// Waits until Enter is pressed; 0, or -1 when there is no terminal to wait on.
int TCFX_GetEnterKeystroke(void);

// Mode flags of the command line: the user's own 8-byte data pattern in
// force, and the diagnostic test selected.
extern int bCustomPattern;
extern int bLoopBackTest;
extern int bReadWriteBufferTest;
extern int bFCPingTest;
extern int bCTPingTest;
extern int bCTFTRTest;
extern int bEchoPingTest;

// One key from standard input without echo; -1 when the terminal cannot be
// set up.
int getkey(void);
// 1 when a key waits on standard input, else 0; kb_getc reads it (0 when
// nothing was read).
int kbhit(void);
int kb_getc(void);
// Save and restore the terminal attributes of standard input; 0 on success.
int get_terminfo(void);
int restore_terminfo(void);

int XML_EmitStatusMessage(int status, const char* message, int reboot, int header, int footer);
int XML_EmitHBALoopbackTestResult(SDMDevice* device, DiagTestResult* result, int header, int wrapper);
int XML_EmitHBAReadWriteBufferTestResult(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header,
                                         int wrapper);
int XML_EmitAliasInfo(SDMDevice* device, int header, int portAlias);
int XML_EmitGetSmartSANFCStatus(SDMDevice* device, std::uint8_t state, int header, int footer);
int XML_EmitReadAdaptersSerdesParams(SDMDevice* device);
int XML_EmitSysGenInfo(int header);
int XML_EmitMainHeader(void);
int XML_EmitMainFooter(void);
int XML_EmitHBAHeaderFooter(SDMDevice* device, int header, int footer);

}  // extern "C"

namespace zvcli {

// The wait for Enter, replaceable so tests count the pauses; returns the
// previous call, and null puts the built-in one back.
using EnterKeystroke = int (*)(void);
EnterKeystroke set_enter_keystroke(EnterKeystroke call);
// The XML emitters as one table: the report output puts its bodies here and
// tests put recorders in place. A row per emitter.
struct XmlEmitters {
  int (*status_message)(int status, const char* message, int reboot, int header, int footer);
  int (*loopback_result)(SDMDevice* device, DiagTestResult* result, int header, int wrapper);
  int (*rw_buffer_result)(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header, int wrapper);
};

const XmlEmitters& xml_emitters();
// Installs a table (null puts the built-in one back); returns the previous.
XmlEmitters set_xml_emitters(const XmlEmitters* emitters);

}  // namespace zvcli
