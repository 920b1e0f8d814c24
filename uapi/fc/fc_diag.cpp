// The Fibre Channel layer's diagnostics: each runs on every engine device
// carrying the host copy's node and port names, and answers the last run's
// result, or its own value when no device carries them.
#include <cstdint>
#include <cstring>

#include "core/logmessage2.h"
#include "diag/diagstate.h"
#include "diag/fabric/dport.h"
#include "diag/fabric/ping.h"
#include "fcmodel/engine/devicelist.h"
#include "settings/dport.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"

// Runs a diagnostic on the engine devices that correspond to a host's copy of a device. The
// exported functions wrap their engine call in a lambda and hand it to diag_each, which walks the
// device list, picks devices by name and returns the call's result. The two ping-type tests also
// move the shared g_DiagState to running and then finished around each run.
#define FCDIAG_DEBUG(...) LogDebug("FCDiag", __LINE__, __VA_ARGS__)

namespace {

// Both 8-byte names must match, since ports of one adapter can share a node name. The copy must
// not be null; diag_each checks that first.
bool diag_same_names(const SDMDevice* d, const ZUAPI_SDMDevice* copy) {
  return std::memcmp(d->DeviceNodeProperty.WWN, copy->DeviceNodeProperty.WWN, 8) == 0 &&
         std::memcmp(d->DevicePortProperty.WWN, copy->DevicePortProperty.WWN, 8) == 0;
}

// Every device with the copy's names; noList without a device list,
// noMatch when none carries them.
template <typename Call>
int diag_each(const char* operation, ZUAPI_SDMDevice* copy, int noList, int noMatch, Call call) {
  ProfilerBracket profile(operation);
  const SDMDeviceList* list = GetMyDeviceList();
  // Tested before the copy, so a null copy without a list answers noList, not noMatch.
  if (list == nullptr) return noList;
  if (copy == nullptr) return noMatch;
  int result = noMatch;
  // The walk does not stop at the first match. If two devices match and return 5 and then 0, the
  // caller gets 0.
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (!diag_same_names(d, copy)) continue;
    const std::uint8_t* n = copy->DeviceNodeProperty.WWN;
    const std::uint8_t* p = copy->DevicePortProperty.WWN;
    FCDIAG_DEBUG("%s(): Node WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", operation, n[0], n[1], n[2], n[3], n[4],
                 n[5], n[6], n[7]);
    FCDIAG_DEBUG("%s(): Port WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", operation, p[0], p[1], p[2], p[3], p[4],
                 p[5], p[6], p[7]);
    result = call(d);
  }
  return result;
}

}  // namespace

extern "C" {

// Both fallback values are -1, so a caller cannot tell a missing list from an unmatched device.
int FC_CheckAdapterDPortOption(ZUAPI_SDMDevice* device) {
  return diag_each("FC_CheckAdapterDPortOption", device, -1, -1, [](SDMDevice* d) { return CheckAdapterDPortOption(d); });
}

int FC_ConfigureAdapterDPortSettings(ZUAPI_SDMDevice* device, std::uint8_t value, std::uint8_t portSelection) {
  return diag_each("FC_ConfigureAdapterDPortSettings", device, -1, -1,
                   [&](SDMDevice* d) { return ConfigureAdapterDPortSettings(d, value, portSelection); });
}

// A missing list gives -1 but an unmatched device gives 0, and then the output buffers are left as
// they were.
int FC_DiagnosticsFCPingTest(ZUAPI_SDMDevice* device, const char* target, int count, int stopOnFailure,
                             int* milliseconds, char* text, int size) {
  return diag_each("FC_DiagnosticsFCPingTest", device, -1, 0, [&](SDMDevice* d) {
    // Set inside the lambda, so g_DiagState stays unchanged when no device matches.
    g_DiagState = kDiagRunning;
    const int rc = DiagnosticsFCPing(d, target, count, stopOnFailure, milliseconds, text, size);
    // Reached whatever rc is, so a failed ping also ends as finished.
    g_DiagState = kDiagFinished;
    return rc;
  });
}

// Follows the ping test's pattern with an added type. Each matching device receives the same
// milliseconds and text buffers.
int FC_DiagnosticsCTCommand(ZUAPI_SDMDevice* device, const char* target, int count, int stopOnFailure,
                            int* milliseconds, char* text, int size, int type) {
  return diag_each("FC_DiagnosticsCTCommand", device, -1, 0, [&](SDMDevice* d) {
    g_DiagState = kDiagRunning;
    const int rc = DiagnosticsCTCommand(d, target, count, stopOnFailure, milliseconds, text, size, type);
    g_DiagState = kDiagFinished;
    return rc;
  });
}

}  // extern "C"
