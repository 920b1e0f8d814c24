#pragma once
// The read/write buffer test of a port against one of its targets.
#include <cstddef>
#include <cstdint>

#include "sdmgt.h"
#include "targets.h"

#pragma pack(push, 1)
// One target's outcome; the status names the most recent failure kind, or
// success.
struct rwTestResult_t {
  std::uint16_t status;
  std::uint16_t writeFailures;
  std::uint16_t readFailures;
  std::uint16_t compareFailures;
  std::uint16_t successes;
};
#pragma pack(pop)
static_assert(sizeof(rwTestResult_t) == 10 && offsetof(rwTestResult_t, successes) == 8);

// The seven general counters' change over a test, in the device's order.
struct rwStatsDiff_t {
  std::int64_t counter[7];
};

inline constexpr std::uint16_t kRwNotSupported = 10;
inline constexpr std::uint16_t kRwMiscompare = 11;
inline constexpr std::uint16_t kRwNoSession = 12;
inline constexpr std::uint16_t kRwSuccess = 13;
inline constexpr std::uint16_t kRwFailure = 14;
inline constexpr std::uint16_t kRwInvalidTarget = 15;

extern "C" {

int HBADIAG_RWbufferTestByInst(int inst);
int doRWTest(int inst, int count, int stopOnError, int pattern);
int doRWTest_tgt(int inst, int pattern, int count, int stopOnError, int index, rwTestResult_t* result,
                 rwStatsDiff_t* diff);
int WriteBuffer(SDMGT_HANDLE device, int pattern, const SCSIADDRISCSI* address, std::uint8_t* cdb, int cdbLength,
                rwTestResult_t* result, int index, std::uint8_t* writeArea);
int ReadBuffer(SDMGT_HANDLE device, int pattern, const SCSIADDRISCSI* address, std::uint8_t* cdb, int cdbLength,
               rwTestResult_t* result, int index, std::uint8_t* readArea);
int compareRW(const std::uint8_t* readArea, const std::uint8_t* writeArea, int length, rwTestResult_t* result);
void printStats(const rwTestResult_t* result, const rwStatsDiff_t* diff);
rwTestResult_t* zeroOutStats(rwTestResult_t* result);

}  // extern "C"
