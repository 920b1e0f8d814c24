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
int bCustomPattern = 0;
int bLoopBackTest = 0;
int bReadWriteBufferTest = 0;
int bFCPingTest = 0;
int bCTPingTest = 0;
int bCTFTRTest = 0;
int bEchoPingTest = 0;
int bAllInformation = 0;

// TODO(pending): the terminal handling of the command-line front end.
int getkey(void) { return -1; }
int get_terminfo(void) { return -1; }
int restore_terminfo(void) { return -1; }
// TODO(pending): the key polling of the command-line front end; no key.
int kbhit(void) { return 0; }
int kb_getc(void) { return 0; }

int XML_EmitStatusMessage(int status, const char* message, int reboot, int header, int footer) {
  return zvcli::xml_emitters().status_message(status, message, reboot, header, footer);
}
int XML_EmitHBALoopbackTestResult(SDMDevice* device, DiagTestResult* result, int header, int wrapper) {
  return zvcli::xml_emitters().loopback_result(device, result, header, wrapper);
}
int XML_EmitHBAReadWriteBufferTestResult(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header,
                                         int wrapper) {
  return zvcli::xml_emitters().rw_buffer_result(device, list, kind, header, wrapper);
}
int XML_EmitMainHeader(void) { return zvcli::xml_emitters().main_header(); }
int XML_EmitMainFooter(void) { return zvcli::xml_emitters().main_footer(); }
int XML_EmitHBAThermalTempInfo(SDMDevice* device, ThermalTempEntry* entry, int header, int wrapper) {
  return zvcli::xml_emitters().hba_thermal_temp_info(device, entry, header, wrapper);
}
int XML_EmitHBAHeaderFooter(SDMDevice* device, int open, int close) {
  return zvcli::xml_emitters().hba_header_footer(device, open, close);
}
int XML_EmitHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper) {
  return zvcli::xml_emitters().hba_statistics_result(device, sample, header, wrapper);
}
int XML_EmitLinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  return zvcli::xml_emitters().link_status_result(device, list, header, wrapper);
}
int XML_EmitFCoELinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  return zvcli::xml_emitters().fcoe_link_status_result(device, list, header, wrapper);
}

// TODO(pending): the XML report output.
int XML_EmitAliasInfo(SDMDevice*, int, int) { return -1; }
int XML_EmitGetSmartSANFCStatus(SDMDevice*, std::uint8_t, int, int) { return -1; }
int XML_EmitReadAdaptersSerdesParams(SDMDevice*) { return -1; }
int XML_EmitSysGenInfo(int) { return -1; }

}  // extern "C"

namespace zvcli {
namespace {

// TODO(pending): the XML report output's bodies of these rows.
int no_status_message(int, const char*, int, int, int) { return -1; }
int no_loopback_result(SDMDevice*, DiagTestResult*, int, int) { return -1; }
int no_rw_buffer_result(SDMDevice*, DiagRWBufferTestResult*, int, int, int) { return -1; }
// TODO(pending): the XML report output's main header, port element and the
// statistics and link status reports.
int no_main_header() { return -1; }
// TODO(pending): the XML report output's main footer.
int no_main_footer() { return -1; }
// TODO(pending): the XML report output's port temperature element.
int no_thermal_temp_info(SDMDevice*, ThermalTempEntry*, int, int) { return -1; }
int no_hba_header_footer(SDMDevice*, int, int) { return -1; }
int no_hba_statistics_result(SDMDevice*, HBAStatEntry*, int, int) { return -1; }
int no_link_status_result(SDMDevice*, LinkStatusEntry*, int, int) { return -1; }

constexpr XmlEmitters kBuiltIn = {
    .status_message = no_status_message,
    .loopback_result = no_loopback_result,
    .rw_buffer_result = no_rw_buffer_result,
    .main_header = no_main_header,
    .hba_header_footer = no_hba_header_footer,
    .hba_statistics_result = no_hba_statistics_result,
    .link_status_result = no_link_status_result,
    .fcoe_link_status_result = no_link_status_result,
    .main_footer = no_main_footer,
    .hba_thermal_temp_info = no_thermal_temp_info,
};

XmlEmitters g_emitters = kBuiltIn;

}  // namespace

const XmlEmitters& xml_emitters() { return g_emitters; }

XmlEmitters set_xml_emitters(const XmlEmitters* emitters) {
  const XmlEmitters previous = g_emitters;
  g_emitters = emitters != nullptr ? *emitters : kBuiltIn;
  return previous;
}

}  // namespace zvcli
