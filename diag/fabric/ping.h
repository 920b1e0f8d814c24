#pragma once
// The reachability tests of a port's targets: FC ping (SCSI INQUIRY to LUN
// 0, timed, with the target's link counters compared to a baseline taken at
// the target's first ping in the loop), and the single-target entries of the
// unified API.
#include <cstddef>
#include <cstdint>

#include "diag/tests/rwbuffer.h"

struct SDMDevice;

extern "C" {

// One FC ping run over the port's targets: this run's own list (the caller
// frees it), or null.
DiagRWBufferTestResult* DiagnosticsFCPingTest(SDMDevice* device, DiagTestParams* params);
// The test loop: 0, 8, 115 or 119.
int StartAdapterDiagnosticsFCPingTest(SDMDevice* device);
// The command-line entry: 8, 46, 45 or the loop's result.
int RunFCPingTest(SDMDevice* device);
int CreateFCPingThreadTest(SDMDevice* device);
int CompareUserFCPingParamValue(const char* countName, const char* incrementName);
// FC ping of one target by port name text: 0, 8, 46, 118, 132 or 192. The
// text and the milliseconds are written only with a buffer of size above 0.
int DiagnosticsFCPing(SDMDevice* device, const char* target, int count, int stopOnFailure, int* milliseconds,
                      char* text, int size);

}  // extern "C"
