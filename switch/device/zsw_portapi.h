#pragma once
// Public records and entry points of the switch's counters: the switch's
// reset count, the counters and rates of one Fibre Channel port, and the
// interval over which the switch computes its rates.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"

#pragma pack(push, 1)
typedef struct zsw_switch_counters_s {
  std::uint32_t Resets;
} ZSW_SWITCH_COUNTERS;

// A 64-bit counter as the older platform sends it: both words big-endian,
// the high word first. The fields hold the wire bytes unchanged.
typedef struct zsw_counter_64bit_s {
  std::uint32_t high32;
  std::uint32_t low32;
} COUNTER_64BIT;

// Counters a switch does not provide hold ZSW_COUNTER_NOT_AVAILABLE.
typedef struct zsw_port_counters_s {
  ZSW_INT64 RxFrameRate;
  ZSW_INT64 TxFrameRate;
  ZSW_INT64 RxPeakFrameRate;
  ZSW_INT64 TxPeakFrameRate;
  ZSW_INT64 RxByteRate;
  ZSW_INT64 TxByteRate;
  ZSW_INT64 RxPeakByteRate;
  ZSW_INT64 TxPeakByteRate;
  ZSW_INT64 TotalRxFrames;
  ZSW_INT64 TotalTxFrames;
  ZSW_INT64 AddressErrors;
  ZSW_INT64 Class2RxFrames;
  ZSW_INT64 Class2TxFrames;
  ZSW_INT64 Class3RxFrames;
  ZSW_INT64 Class3TxFrames;
  ZSW_INT64 Class3Discards;
  ZSW_INT64 DelimiterErrors;
  ZSW_INT64 InvalidCRC;
  ZSW_INT64 FramesTooLong;
  ZSW_INT64 FramesTruncated;
  ZSW_INT64 FRJTFrames;
  ZSW_INT64 FBSYFrames;
  ZSW_INT64 TotalRxBytes;
  ZSW_INT64 TotalTxBytes;
  ZSW_INT64 BBCredit0;
  ZSW_INT64 TxWaits;
  ZSW_INT64 BBCreditFrameFailures;
  ZSW_INT64 BBCreditRRDYFailures;
  ZSW_INT64 LinkFailures;
  ZSW_INT64 RxLinkResets;
  ZSW_INT64 TxLinkResets;
  ZSW_INT64 NumberLinkResets;
  ZSW_INT64 LossOfSignal;
  ZSW_INT64 LossOfSynchronization;
  ZSW_INT64 RxOfflineSequences;
  ZSW_INT64 TxOfflineSequences;
  ZSW_INT64 NumberOfflineSequences;
  ZSW_INT64 PrimitiveSequenceProtocolErrors;
  ZSW_INT64 InvalidTxWords;
  ZSW_INT64 SmoothingOverflowErrors;
  ZSW_INT64 AlInitErrors;
  ZSW_INT64 AlInitAttempts;
  ZSW_INT64 LIPCountTotal;
  ZSW_INT64 LIPCountF7F7;
  ZSW_INT64 LIPCountF8F7;
  ZSW_INT64 LIPCountF7ALPS;
  ZSW_INT64 LIPCountF8ALPS;
  ZSW_INT64 LIPCountALPDALPS;
  ZSW_INT64 DecodeErrors;
} ZSW_PORT_COUNTERS_T;
#pragma pack(pop)
static_assert(sizeof(ZSW_SWITCH_COUNTERS) == 4);
static_assert(sizeof(COUNTER_64BIT) == 8 && offsetof(COUNTER_64BIT, low32) == 4);
static_assert(sizeof(ZSW_PORT_COUNTERS_T) == 49 * 8);
static_assert(offsetof(ZSW_PORT_COUNTERS_T, TotalRxFrames) == 64 && offsetof(ZSW_PORT_COUNTERS_T, TotalRxBytes) == 176);
static_assert(offsetof(ZSW_PORT_COUNTERS_T, NumberLinkResets) == 248 &&
              offsetof(ZSW_PORT_COUNTERS_T, DecodeErrors) == 384);

// Only the top bit set: a value no real counter reaches.
inline constexpr std::uint64_t ZSW_COUNTER_NOT_AVAILABLE = 0x8000000000000000ull;

extern "C" {

ZV_EXPORT ZSW_RESULT_T zsw_swSwitchGetCounters(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_COUNTERS* pCounters);
ZV_EXPORT ZSW_RESULT_T zsw_swPortGetCounters(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORT_COUNTERS_T* pCounters);
ZV_EXPORT ZSW_RESULT_T zsw_swPortClearCounters(ZSW_SWITCH_HANDLE_T hSwitch, int portNo);
// SML switches compute their rates over one second, fixed.
ZV_EXPORT ZSW_RESULT_T zsw_swGetRateInterval(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t* pInterval);
ZV_EXPORT ZSW_RESULT_T zsw_swSetRateInterval(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t interval);

// 64-bit counters on a 32-bit host: wire to host layout, and a sum modulo 2^64.
ZV_EXPORT void zsw_convert64(ZSW_INT64* dest, COUNTER_64BIT source);
ZV_EXPORT void zsw_add64(ZSW_INT64* dest, const ZSW_INT64* a, const ZSW_INT64* b);
// Counter texts from a switch: an unsigned decimal (a value above 2^64 - 1
// reads as 2^64 - 1, a text without leading digits as 0) and up to 16
// hexadecimal digits (of a longer text the last 16 count).
ZV_EXPORT void zsw_DecToUINT64(ZSW_INT64* dest, const char* text);
ZV_EXPORT void zsw_HexToUINT64(ZSW_INT64* dest, const char* text);

}  // extern "C"
