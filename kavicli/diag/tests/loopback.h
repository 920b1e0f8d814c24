#pragma once
// The loopback test: test data built from the chosen pattern goes out of
// one port and comes back through the loop the driver sets up; one run with
// its retries, the repeated test with its count, increment, on-error policy
// and abort key, and its text report.
#include <cstddef>
#include <cstdint>

#include "diag/params/diagparams.h"
#include "zv/export.h"

struct SDMDevice;

#pragma pack(push, 1)

// The verdict of one run. The unified API hands this layout to its host.
typedef struct DiagTestResult {
  std::int32_t Status;  // 1 passed, 2 parameter error, 3 loop down, 4 error, 115 no memory
  char StatusText[64];
  std::uint32_t CRCErrorCount;
  std::uint32_t DisparityErrorCount;
  std::uint32_t FrameLengthErrorCount;
  std::int32_t ResultCode;  // 0, 40 parameter error, 41 loop down, 42 errors, 8 no adapter, 115
  char DetailText[320];
  std::uint32_t DataPatternKind;
  std::uint8_t DataPattern[8];
  std::uint8_t Reserved[4];
} DiagTestResult;

#pragma pack(pop)

static_assert(sizeof(DiagTestResult) == 420, "DiagTestResult");
static_assert(offsetof(DiagTestResult, CRCErrorCount) == 68 && offsetof(DiagTestResult, ResultCode) == 80);
static_assert(offsetof(DiagTestResult, DetailText) == 84 && offsetof(DiagTestResult, DataPatternKind) == 404);
static_assert(offsetof(DiagTestResult, DataPattern) == 408 && offsetof(DiagTestResult, Reserved) == 416);

extern "C" {

// The one result record of the process; FreeDiagLoopBackList frees it.
extern DiagTestResult* gDiagLoopbackTestResult;

DiagTestResult* DiagnosticsLoopBackTest(SDMDevice* device, DiagTestParams* params);
int StartAdapterDiagnosticsLoopbackTest(SDMDevice* device);
int DiagnosticsLoopbackTest(SDMDevice* device);
int CreateLoopbackThreadTest(SDMDevice* device);
void PrintDiagnosticsLoopbackHeader(void);
void PrintDiagnosticsLoopBackResult(DiagTestParams* params, DiagTestResult* result);
ZV_EXPORT void PrintWindowsDiagnosticsLoopbackHeader(void);

}  // extern "C"
