// Stand-ins for the Fibre Channel layer's diagnostics: the status answers
// are "not applicable" (fc_pending.h); the records returned by value are all
// zero and the lists null, as for a port no device matches.
// TODO(pending): the loopback, read/write buffer, D-Port test, ELS echo,
// default-parameter and link-status members of fc_diag.cpp replace these.
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_pending.h"

extern "C" {

ZUAPI_LoopbackTestResult FC_DiagnosticsLoopBackTest(ZUAPI_SDMDevice*, ZUAPI_DiagnosticsParameter*) {
  fc_pending::answer(__func__);
  return ZUAPI_LoopbackTestResult{};
}
ZUAPI_DiagnosticsDPortTest FC_DiagnosticsDPortTest(ZUAPI_SDMDevice*, ZUAPI_DiagnosticsDPortTest*) {
  fc_pending::answer(__func__);
  return ZUAPI_DiagnosticsDPortTest{};
}
int FC_DiagnosticsEchoElsTest(ZUAPI_SDMDevice*, const char*, int, int, std::int16_t, ZUAPI_ElsEchoTestResult*) {
  return fc_pending::answer(__func__);
}
ZUAPI_ReadWriteBufferTestResult* FC_DiagnosticsReadWriteBufferTest(ZUAPI_SDMDevice*, ZUAPI_DiagnosticsParameter*) {
  fc_pending::answer(__func__);
  return nullptr;
}
ZUAPI_DiagnosticsParameter FC_ResetToDefaultSettings(ZUAPI_SDMDevice*, int) {
  fc_pending::answer(__func__);
  return ZUAPI_DiagnosticsParameter{};
}
ZUAPI_LinkStat* FC_GetLinkStatus(ZUAPI_SDMDevice*) {
  fc_pending::answer(__func__);
  return nullptr;
}

}  // extern "C"
