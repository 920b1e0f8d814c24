#pragma once
// The reachability tests of a port's targets: FC ping (SCSI INQUIRY to LUN
// 0, timed, with the target's link counters compared to a baseline taken at
// the target's first ping in the loop), and the single-target entries of the
// unified API.
#include <cstddef>
#include <cstdint>

#include "diag/tests/rwbuffer.h"
#include "zv/export.h"

struct SDMDevice;

extern "C" {

// One FC ping run over the port's targets: this run's own list (the caller
// frees it), or null.
DiagRWBufferTestResult* DiagnosticsFCPingTest(SDMDevice* device, DiagTestParams* params);
// The test loop: 0, 8, 115 or 119.
int StartAdapterDiagnosticsFCPingTest(SDMDevice* device);
// The command-line entry: 8, 46, 45 or the loop's result.
int RunFCPingTest(SDMDevice* device);
ZV_EXPORT int CreateFCPingThreadTest(SDMDevice* device);
ZV_EXPORT int CompareUserFCPingParamValue(const char* countName, const char* incrementName);
// FC ping of one target by port name text: 0, 8, 46, 118, 132 or 192. The
// text and the milliseconds are written only with a buffer of size above 0.
int DiagnosticsFCPing(SDMDevice* device, const char* target, int count, int stopOnFailure, int* milliseconds,
                      char* text, int size);

// One CT ping or trace-route run over the port's targets: the shared list
// with this run's records appended.
DiagRWBufferTestResult* DiagnosticsCTPingTest(SDMDevice* device, DiagTestParams* params);
DiagRWBufferTestResult* DiagnosticsCTFabricTraceRouteTest(SDMDevice* device, DiagTestParams* params);
int StartAdapterDiagnosticsCTPingTest(SDMDevice* device);
int StartAdapterDiagnosticsCTFabricTraceRouteTest(SDMDevice* device);
int RunCTPingTest(SDMDevice* device);
ZV_EXPORT int RunCTFabricTraceRouteTest(SDMDevice* device);
ZV_EXPORT int CreateCTPingThreadTest(SDMDevice* device);
ZV_EXPORT int CreateCTFabricTraceRouteThreadTest(SDMDevice* device);
// A CT request to one target: type 1 ping, 2 trace route (others send
// nothing). 0, 8, 206, 207, 208, 209 or 210.
int DiagnosticsCTCommand(SDMDevice* device, const char* target, int count, int stopOnFailure, int* milliseconds,
                         char* text, int size, int type);

}  // extern "C"

namespace zvdiag {

// The adapter calls of the common HBA API the CT tests make, and their one
// request through an open adapter, replaceable so a test can make an open
// or a request fail. A zero handle is a failed open.
struct HbaCalls {
  std::uint32_t (*adapter_name)(std::uint32_t index, char* name);
  std::uint32_t (*open_adapter)(char* name);
  void (*close_adapter)(std::uint32_t handle);
  // A CT ping or trace route to the port named; 0 when it was answered.
  int (*ct_request)(bool traceRoute, std::uint32_t handle, const std::uint8_t* wwpn) = nullptr;
};
const HbaCalls& hba_calls();
// Installs a table (null puts the library's back; a table without a request
// sends the real one); returns the previous.
HbaCalls set_hba_calls(const HbaCalls* calls);

struct PingLoop {
  const char* name;  // the loop's name in its log lines
  DiagRWBufferTestResult* (*engine)(SDMDevice*, DiagTestParams*);
  unsigned code;  // request mode and test kind of the report
  bool own_list;  // the engine returns a list of its own (FC ping)
};
int ping_loop(SDMDevice* device, const PingLoop& kind);

}  // namespace zvdiag
