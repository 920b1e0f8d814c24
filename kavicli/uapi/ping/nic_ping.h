#pragma once
// The NIC ping test: echo requests from one NIC interface to one host, a
// number of times at an interval, one result entry per request and a
// summary, through the ICMP echo engine.
#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "uapi/ping/ping_engine.h"

extern "C" {

typedef struct ZUAPI_NicPingStatistics {
  std::int32_t Sent;
  std::int32_t Received;
  float LossPercent;
  float TotalTimeMs;
  float MinMs;
  float AvgMs;
  float MaxMs;
  float SdevMs;
} ZUAPI_NicPingStatistics;
static_assert(sizeof(ZUAPI_NicPingStatistics) == 32, "ZUAPI_NicPingStatistics");

typedef struct ZUAPI_NicPingTestParams {
  char* Device;
  std::uint8_t AddressFamily;  // 4 IPv4, else IPv6
  std::int32_t Count;
  std::uint32_t Interval;  // seconds between cycle starts
  char Host[128];
  std::uint32_t TTL;
  ZUAPI_NicPingStatistics* Statistics;
} ZUAPI_NicPingTestParams;

typedef struct ZUAPI_NicPingResult {
  std::uint32_t BytesReceived;
  std::uint32_t DataSize;
  std::int32_t ReplyTTL;
  float LatencyMs;
  char Text[256];
  struct ZUAPI_NicPingResult* Next;
} ZUAPI_NicPingResult;

}  // extern "C"

#if defined(__i386__)
static_assert(sizeof(ZUAPI_NicPingTestParams) == 152, "ZUAPI_NicPingTestParams");
static_assert(sizeof(ZUAPI_NicPingResult) == 276, "ZUAPI_NicPingResult");
#endif

namespace nic {

// The result list, or null when nothing was measured, the arguments are
// refused (no statistics record, a negative count) or a cycle failed.
ZUAPI_NicPingResult* Nic_PingTest(ZUAPI_NicPingTestParams params);
void Nic_FreeNicPingTestResultList(ZUAPI_NicPingResult* list);

struct PingTime {
  std::int32_t sec;
  std::int32_t nsec;
};
void time_normalize(PingTime* t);
// The delay until start + interval, 0 when that has passed.
void time_calc(PingTime* delay, const PingTime& interval, const struct timeval& start, const struct timeval& now);

// One host's entry of the cycle just sent, its tally brought up to date.
ZUAPI_NicPingResult* print_host(icmp::PingHost* host);

}  // namespace nic
