#pragma once
// Buffer-to-buffer credit recovery statistics of a port: the firmware's
// private statistics block read into a caller's record, one row of the
// credits lost each way, and the monitor that shows the rows at the
// sampling rate.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

// The caller's copy of the firmware private statistics block: 32-bit
// counters in host order at their block offsets. Only the words a read
// copies change; the others keep the caller's values.
#pragma pack(push, 1)
typedef struct FwPrivStatsRecord {
  std::uint32_t Words[58];
  std::uint32_t RcvdCorrectFECErrors;    // byte 232
  std::uint32_t RcvdUncorrectFECErrors;  // byte 236
  std::uint32_t FpmRcvdBufCrLost;        // byte 240
  std::uint32_t FpmXmtBufCrLost;         // byte 244
  std::uint32_t Rest[58];
} FwPrivStatsRecord;
#pragma pack(pop)
static_assert(sizeof(FwPrivStatsRecord) == 480, "FwPrivStatsRecord");
static_assert(offsetof(FwPrivStatsRecord, RcvdCorrectFECErrors) == 232, "FwPrivStatsRecord FEC");
static_assert(offsetof(FwPrivStatsRecord, FpmXmtBufCrLost) == 244, "FwPrivStatsRecord credits");

extern "C" {

// The last monitor run's result: 0 after a reading, 1 log file, 7 a port
// without the counters, 53 no read answered, 115 no memory; -1 before any
// run.
extern int g_HBAFwPrivateStatsResult;

// Reads the block of a chip-25 port into record; record, or null without a
// port, record or the right chip, or when the driver refused (record then
// unchanged).
FwPrivStatsRecord* GetAdapterFwPrivateStatsData(SDMDevice* device, FwPrivStatsRecord* record);
void PrintHBABBCRHeader(void);
void PrintHBABBCreditStats(SDMDevice* device, int portNumber, FwPrivStatsRecord* record);
// The row of a read the driver refused, at the time of asking.
void PrintHBABBCreditFailedRead(SDMDevice* device, int portNumber);
int StartAdapterGetBBCRStats(SDMDevice* device);
// Runs the monitor on the worker thread; the run's result, 115 without a worker.
int CreateGetBBCreditStatsThread(SDMDevice* device);
void PrintUserDataForBBCredit(void);

}  // extern "C"

namespace zvmonitor {

// The byte offsets of the block a reading copies.
inline constexpr std::uint16_t kPrivStatsWords[39] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  64,  112,
                                                      116, 120, 124, 132, 136, 140, 144, 152, 172, 176, 180, 184, 188,
                                                      192, 196, 200, 208, 212, 216, 220, 224, 228, 232, 236, 240, 244};

}  // namespace zvmonitor
