#pragma once
// Asynchronous event notification: the per-port AEN map every process that
// enables a port's events shares, and the calls that read it.
#include <cstddef>
#include <cstdint>

#include "sdmgt.h"

#pragma pack(push, 1)
// One event: the driver's 32 bytes, then when it reached the map.
struct SDMGT_AEN_RECORD {
  std::uint8_t Event[32];
  SDMGT_TIMESTAMP Arrived;
  std::uint8_t Reserved[4];
};

struct SDMGT_AEN_USER {
  SDMGT_TIMESTAMP LastRead;
  std::int32_t PollInterval;  // milliseconds
  std::int32_t UserId;        // -1: free
  std::uint8_t Reserved[4];
};

// The shared map of one physical port.
struct SDMGT_AEN_MAP {
  std::uint8_t Version;
  std::uint8_t Reserved1[4];
  std::uint8_t NoticeCount;
  std::uint8_t Reserved2[2];
  SDMGT_AEN_RECORD Notice;
  std::uint8_t Reserved3[208];
  SDMGT_AEN_RECORD Ring[256];
  std::uint32_t WriteIndex;
  std::uint32_t Generation;
  std::uint32_t UserCount;
  // Events ever written into the ring (wrapping): a user that remembers it
  // at each read knows how many it missed, whoever fetched them.
  std::uint32_t Written;
  std::uint8_t Mac[6];
  std::uint8_t Reserved5[2];
  SDMGT_AEN_USER Users[10];
  std::uint8_t Reserved6[12];
};
#pragma pack(pop)

static_assert(sizeof(SDMGT_TIMESTAMP) == 12);
static_assert(sizeof(SDMGT_AEN_RECORD) == 48);
static_assert(offsetof(SDMGT_AEN_RECORD, Arrived) == 32);
static_assert(sizeof(SDMGT_AEN_USER) == 24);
static_assert(offsetof(SDMGT_AEN_USER, PollInterval) == 12);
static_assert(offsetof(SDMGT_AEN_USER, UserId) == 16);
static_assert(sizeof(SDMGT_AEN_MAP) == 12828);
static_assert(offsetof(SDMGT_AEN_MAP, NoticeCount) == 5);
static_assert(offsetof(SDMGT_AEN_MAP, Notice) == 8);
static_assert(offsetof(SDMGT_AEN_MAP, Ring) == 264);
static_assert(offsetof(SDMGT_AEN_MAP, WriteIndex) == 12552);
static_assert(offsetof(SDMGT_AEN_MAP, Generation) == 12556);
static_assert(offsetof(SDMGT_AEN_MAP, UserCount) == 12560);
static_assert(offsetof(SDMGT_AEN_MAP, Written) == 12564);
static_assert(offsetof(SDMGT_AEN_MAP, Mac) == 12568);
static_assert(offsetof(SDMGT_AEN_MAP, Users) == 12576);

// What a poll thread hands its caller: device index, records, record count,
// the overrun flag, the port count and 0.
typedef void (*SDMGT_AEN_CALLBACK)(std::uint32_t device, SDMGT_AEN_RECORD* records, std::uint32_t count,
                                   std::int32_t more, std::int32_t ports, std::int32_t reserved);

namespace isdm {

inline constexpr std::uint32_t kRegAen = 0xc06a7a01;
inline constexpr std::uint32_t kGetAen = 0xc06a7a02;
inline constexpr std::uint32_t kAenRingSize = 256;
inline constexpr std::uint32_t kAenUsers = 10;
inline constexpr std::uint32_t kAenDriverBuffer = 8192;
inline constexpr std::uint8_t kAenMapVersion = 1;

// The map's System V key before it is moved: the first four MAC bytes as a
// little-endian number, plus the fifth and the sixth.
std::uint32_t aen_map_key(const std::uint8_t mac[6]);
// The current wall time as a map time stamp.
SDMGT_TIMESTAMP aen_now();

}  // namespace isdm

extern "C" {

SDMGT_STATUS SDEnableAeniSCSI(SDMGT_HANDLE device, std::int32_t interval);
SDMGT_STATUS SDDisableAeniSCSI(SDMGT_HANDLE device, std::int32_t force);
SDMGT_STATUS SDGetAeniSCSI(SDMGT_HANDLE device, SDMGT_AEN_RECORD* buffer, std::uint32_t capacity,
                           std::uint32_t* count, std::int32_t* more);
SDMGT_STATUS SDSetAENValidTime(SDMGT_HANDLE device, const SDMGT_TIMESTAMP* when);
SDMGT_STATUS SDStartAENPoll(SDMGT_HANDLE device, std::int32_t interval, SDMGT_AEN_CALLBACK callback);
SDMGT_STATUS SDStopAENPoll(SDMGT_HANDLE device);
SDMGT_STATUS zvutil_GetQueueList(SDMGT_HANDLE device, SDMGT_AEN_MAP* map, std::uint32_t start,
                                 SDMGT_AEN_RECORD* buffer, std::uint32_t* count, std::uint32_t capacity,
                                 const SDMGT_TIMESTAMP* valid, std::int32_t more);
SDMGT_STATUS zvutil_CleanUpQueue(SDMGT_HANDLE device, std::int32_t self);
void* zvutil_AenPollFunction(void* device);

}  // extern "C"
