#pragma once
// The driver parameters of a NIC interface through the ethtool requests on
// its device node: ring sizes, segmentation and checksum offloads, interrupt
// coalescing. Each parameter is one exchange on its own opened device; the
// results 26, 27 and 28 are an unopenable device, a refused read and a
// refused write.
#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)
typedef struct ZUAPI_NicParams {
  std::uint32_t max_jumbo_buffers;
  std::uint32_t rx_buffers;
  std::uint32_t tx_buffers;
  std::uint32_t tso;
  std::uint32_t tx_checksumming;
  std::uint32_t rx_checksumming;
  std::uint32_t rx_coalesce_usecs;
  std::uint32_t rx_max_coalesced_frames;
  std::uint32_t rx_coalesce_usecs_irq;
  std::uint32_t rx_max_coalesced_frames_irq;
  std::uint32_t tx_coalesce_usecs;
  std::uint32_t tx_max_coalesced_frames;
  std::uint32_t tx_coalesce_usecs_irq;
  std::uint32_t tx_max_coalesced_frames_irq;
  std::uint32_t stats_block_coalesce_usecs;
  std::uint32_t use_adaptive_rx_coalesce;
  std::uint32_t use_adaptive_tx_coalesce;
  std::uint32_t pkt_rate_low;
  std::uint32_t rx_coalesce_usecs_low;
  std::uint32_t rx_max_coalesced_frames_low;
  std::uint32_t tx_coalesce_usecs_low;
  std::uint32_t tx_max_coalesced_frames_low;
  std::uint32_t pkt_rate_high;
  std::uint32_t rx_coalesce_usecs_high;
  std::uint32_t rx_max_coalesced_frames_high;
  std::uint32_t tx_coalesce_usecs_high;
  std::uint32_t tx_max_coalesced_frames_high;
  std::uint32_t rate_sample_interval;
  std::uint32_t flags;
} ZUAPI_NicParams;
#pragma pack(pop)
static_assert(sizeof(ZUAPI_NicParams) == 29 * 4, "ZUAPI_NicParams");
static_assert(offsetof(ZUAPI_NicParams, rx_coalesce_usecs) == 24, "ZUAPI_NicParams.rx_coalesce_usecs");

int NIC_SetParams(const char* ifName, ZUAPI_NicParams params);
// -1 for a missing record.
int NIC_GetParams(const char* ifName, ZUAPI_NicParams* params);

}  // extern "C"

namespace nic {

// Flag bits of ZUAPI_NicParams.flags.
enum : std::uint32_t {
  kParamJumbo = 0x1,
  kParamRx = 0x2,
  kParamTx = 0x4,
  kParamTso = 0x8,
  kParamTxChecksum = 0x10,
  kParamRxChecksum = 0x20,
  kParamCoalesce = 0x40,
};

int SetMaxJumboBuffers(const char* ifName, std::uint32_t value);
int GetMaxJumboBuffers(const char* ifName, std::uint32_t* value);
int SetRxBuffers(const char* ifName, std::uint32_t value);
int GetRxBuffers(const char* ifName, std::uint32_t* value);
// A value that is not a multiple of 64 is written as 4096.
int SetTxBuffers(const char* ifName, std::uint32_t value);
int GetTxBuffers(const char* ifName, std::uint32_t* value);
int SetTSO(const char* ifName, std::uint32_t value);
int GetTSO(const char* ifName, std::uint32_t* value);
int SetTxCheckSumming(const char* ifName, std::uint32_t value);
int GetTxCheckSumming(const char* ifName, std::uint32_t* value);
int SetRxCheckSumming(const char* ifName, std::uint32_t value);
int GetRxCheckSumming(const char* ifName, std::uint32_t* value);
int SetCoalesce(const char* ifName, ZUAPI_NicParams params);
int GetCoalesce(const char* ifName, ZUAPI_NicParams* params);

// 1 when the interface's adapter in the live inventory is a K7 adapter, 0
// when not or not listed, else the failing status of the K7 test.
int isK7Nic(const char* ifName);

}  // namespace nic
