#pragma once
// The read/write buffer test: for every target of a port an 8-byte pattern
// goes out with SCSI WRITE BUFFER, comes back with READ BUFFER and is
// compared, while the target's link error counters are read before and
// after. One record per target in a list; the list operations and the
// result table serve the ping tests too.
#include <cstddef>
#include <cstdint>

#include "diag/params/diagparams.h"
#include "zv/export.h"

struct SDMDevice;

// One target's result. The unified API's host reads this layout.
typedef struct DiagRWBufferTestResult {
  std::int32_t Result;  // 0, -1 unsupported, -7 miscompare, -11 query, -12 link errors, -13 read, -14 write ...
  char StatusText[256];
  std::uint32_t PortOrLoopID;
  std::uint8_t PortID[3];  // most significant byte first
  std::uint8_t Reserved;
  std::int32_t DataMiscompareCount;
  std::int32_t LinkFailureCount;  // the changes during the test
  std::int32_t LossOfSyncCount;
  std::int32_t LossOfSignalCount;
  std::int32_t InvalidCRCCount;
  std::int32_t DiagnosticsCode;  // 42 not passed, 0 passed, 43 miscompare, 44 not present
  char DetailText[320];
  std::uint32_t NewBaseline;
  std::uint8_t NodeWWN[8];
  std::uint8_t PortWWN[8];
  std::uint8_t ReceivedData[2048];
  std::uint8_t SentData[2048];
  std::uint32_t ComparedLength;
  struct DiagRWBufferTestResult* next;
} DiagRWBufferTestResult;

static_assert(offsetof(DiagRWBufferTestResult, StatusText) == 4 && offsetof(DiagRWBufferTestResult, PortOrLoopID) == 260);
static_assert(offsetof(DiagRWBufferTestResult, PortID) == 264 && offsetof(DiagRWBufferTestResult, DataMiscompareCount) == 268);
static_assert(offsetof(DiagRWBufferTestResult, InvalidCRCCount) == 284 &&
              offsetof(DiagRWBufferTestResult, DiagnosticsCode) == 288);
static_assert(offsetof(DiagRWBufferTestResult, DetailText) == 292 && offsetof(DiagRWBufferTestResult, NewBaseline) == 612);
static_assert(offsetof(DiagRWBufferTestResult, NodeWWN) == 616 && offsetof(DiagRWBufferTestResult, PortWWN) == 624);
static_assert(offsetof(DiagRWBufferTestResult, ReceivedData) == 632 && offsetof(DiagRWBufferTestResult, SentData) == 2680);
static_assert(offsetof(DiagRWBufferTestResult, ComparedLength) == 4728);
// The list ends in a pointer: the whole size is the 32-bit host's.
#if defined(__i386__)
static_assert(offsetof(DiagRWBufferTestResult, next) == 4732 && sizeof(DiagRWBufferTestResult) == 4736);
#endif

extern "C" {

// The list of the read/write buffer and CT tests; these operations own it.
extern DiagRWBufferTestResult* gDiagRWBufferTestResultList;

DiagRWBufferTestResult* DiagnosticsReadWriteBufferTest(SDMDevice* device, DiagTestParams* params);
int StartAdapterDiagnosticsReadWriteBufferTest(SDMDevice* device);
int RunDiagnosticsReadWriteBufferTest(SDMDevice* device);
int CreateReadWriteBufferThreadTest(SDMDevice* device);
// Test kind 1 read/write buffer, 2 FC ping, 3 CT ping, 4 trace route.
void PrintDiagnosticsReadWriteBufferResult(SDMDevice* device, DiagRWBufferTestResult* list, DiagTestParams* params,
                                           int kind);
void FreeRWBufferTestResultList(DiagRWBufferTestResult* list);
DiagRWBufferTestResult* FindEntryRWBufferTestResultList(const DiagRWBufferTestResult* record);
// A record for a target already listed updates that one and is not linked:
// the caller keeps it.
int AddEntryToRWBufferTestResultList(DiagRWBufferTestResult* record);
void DeleteReadWriteBufferTestResultList(void);
ZV_EXPORT void PrintDiagnosticsReadWriteBufferHeader(void);

}  // extern "C"

// What the target tests (read/write buffer, FC and CT ping) share.
struct SDMTarget;
namespace zvdiag {

inline constexpr int kMaxExcludedPorts = 20;

struct LinkCounts {
  std::uint32_t failure = 0, sync = 0, signal = 0, crc = 0;
};

// The excluded port IDs the host sent along in the request.
int excluded_ports(const DiagTestParams& p, std::uint8_t (*out)[3]);
// Named in the diagnostics exclusion list (which learns node names here).
bool on_exclusion_list(SDMDevice* device, const SDMTarget& t);
// Either of the two exclusions.
bool skipped_target(SDMDevice* device, const SDMTarget& t, const std::uint8_t (*excluded)[3], int count);
// The target's link error counters: 0 or the driver's status.
std::uint32_t link_counts(SDMDevice* device, const SDMTarget& t, LinkCounts& out);
// Result -11 and the texts of a failed pre- or post-test counter query.
void failed_query(DiagRWBufferTestResult* r, std::uint32_t rc, bool pre);
// Whether any target's record tells of anything but a pass: a target not
// present, not tested or whose test failed.
bool any_target_failed(const DiagRWBufferTestResult* list);
// The XML document of a target test (kind as the result emitter takes it):
// the last run's list, and a status that says whether any run of the loop
// failed.
void emit_target_document(SDMDevice* device, DiagRWBufferTestResult* list, int kind, bool failed);

}  // namespace zvdiag
