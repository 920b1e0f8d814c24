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
struct HBAStatEntry;
struct LinkStatusEntry;
struct ThermalTempEntry;

extern "C" {

extern pthread_cond_t g_mainWaitCondition;
extern pthread_mutex_t g_mainWaitConditionMutex;
extern pthread_t g_coreLoopThreadHandle;
// Non-zero while the adapter chosen on the command line is an FCoE engine port.
extern int bAlderDevice;

// Mode flags of the command line: interactive menus, the user's own 8-byte
// data pattern in force, and the diagnostic test selected.
extern int bMenu;
extern int bCustomPattern;
extern int bLoopBackTest;
extern int bReadWriteBufferTest;
extern int bFCPingTest;
extern int bCTPingTest;
extern int bCTFTRTest;
extern int bEchoPingTest;
// The report is part of an all-information report: a monitor writes no XML
// main header, main footer or status element of its own.
extern int bAllInformation;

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
int XML_EmitMainHeader(void);
int XML_EmitMainFooter(void);
int XML_EmitHBAThermalTempInfo(SDMDevice* device, ThermalTempEntry* entry, int header, int wrapper);
int XML_EmitHBAHeaderFooter(SDMDevice* device, int open, int close);
int XML_EmitHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper);
int XML_EmitLinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
int XML_EmitFCoELinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
int XML_EmitAliasInfo(SDMDevice* device, int header, int portAlias);
int XML_EmitGetSmartSANFCStatus(SDMDevice* device, std::uint8_t state, int header, int footer);
int XML_EmitReadAdaptersSerdesParams(SDMDevice* device);
int XML_EmitSysGenInfo(int header);

}  // extern "C"

namespace zvcli {

// The XML emitters as one table: the report output puts its bodies here and
// tests put recorders in place. A row per emitter.
struct XmlEmitters {
  int (*status_message)(int status, const char* message, int reboot, int header, int footer);
  int (*loopback_result)(SDMDevice* device, DiagTestResult* result, int header, int wrapper);
  int (*rw_buffer_result)(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header, int wrapper);
  int (*main_header)();
  int (*hba_header_footer)(SDMDevice* device, int open, int close);
  int (*hba_statistics_result)(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper);
  int (*link_status_result)(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
  int (*fcoe_link_status_result)(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
  int (*main_footer)();
  int (*hba_thermal_temp_info)(SDMDevice* device, ThermalTempEntry* entry, int header, int wrapper);
};

const XmlEmitters& xml_emitters();
// Installs a table (null puts the built-in one back); returns the previous.
XmlEmitters set_xml_emitters(const XmlEmitters* emitters);

}  // namespace zvcli
