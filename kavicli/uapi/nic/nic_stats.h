#pragma once
// The NIC driver's own statistics counters of one interface, read with the
// ethtool requests on its device node, under display names where the
// driver's name is a known one.
#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)
typedef struct ZUAPI_NICStatistic {
  char StatName[256];
  std::uint64_t StatValue;
} ZUAPI_NICStatistic;
#pragma pack(pop)
static_assert(sizeof(ZUAPI_NICStatistic) == 264, "ZUAPI_NICStatistic");
static_assert(offsetof(ZUAPI_NICStatistic, StatValue) == 256, "ZUAPI_NICStatistic.StatValue");

}  // extern "C"

namespace nic {

// Results of GetNICStatisticsInfo beside 0.
enum : int {
  kStatsNoDriverInfo = 71,
  kStatsNone = 94,
  kStatsNoMemory = 95,
  kStatsNoStrings = 96,
  kStatsNoValues = 97,
  kStatsCannotOpen = 251,
};

// The list is one block from CoreZMalloc of *count entries, in the driver's
// order; the host frees it.
int GetNICStatisticsInfo(const char* ifName, ZUAPI_NICStatistic** list, std::uint32_t* count);

// The display name of a driver counter name, or null when it has none.
const char* NicStatDisplayName(const char* driverName);

}  // namespace nic
