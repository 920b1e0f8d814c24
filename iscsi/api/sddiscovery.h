#pragma once
// iSNS discovery settings of a port.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fwblocks.h"
#include "targets.h"

#pragma pack(push, 1)

// The settings as callers hold them; 224 bytes of the name are exchanged.
struct SDM_ISNS_CONFIG {
  std::uint8_t performiSNSDiscovery;
  std::uint8_t AutomaticiSNSDiscovery;
  std::uint8_t Flags2;  // read only
  std::uint8_t Flags3;  // read only
  std::uint8_t initiatorName[256];
  ISCSIIPADDR ipAddr;
  std::uint16_t PortNumber;
  std::uint8_t RequestFlags;
  std::uint8_t ResponseFlags;  // read only
  std::uint8_t Reserved2[2];
};
static_assert(sizeof(SDM_ISNS_CONFIG) == 286 && offsetof(SDM_ISNS_CONFIG, ipAddr) == 260 &&
              offsetof(SDM_ISNS_CONFIG, PortNumber) == 280 && offsetof(SDM_ISNS_CONFIG, RequestFlags) == 282);

// The firmware's iSNS record.
struct DRVR_ISNS_SERVER_ISCSI {
  std::uint8_t performiSNSDiscovery;
  std::uint8_t AutomaticiSNSDiscovery;
  std::uint8_t Flags2;
  std::uint8_t Flags3;
  std::uint8_t Address[16];  // IPv4 in the first 4 bytes
  std::uint16_t AddressType;
  std::uint16_t Reserved1;
  std::uint16_t PortNumber;
  std::uint8_t RequestFlags;
  std::uint8_t ResponseFlags;
  std::uint8_t InitiatorName[224];
  std::uint8_t Reserved[36];
};
static_assert(sizeof(DRVR_ISNS_SERVER_ISCSI) == 288 && offsetof(DRVR_ISNS_SERVER_ISCSI, AddressType) == 20 &&
              offsetof(DRVR_ISNS_SERVER_ISCSI, PortNumber) == 24 &&
              offsetof(DRVR_ISNS_SERVER_ISCSI, RequestFlags) == 26 &&
              offsetof(DRVR_ISNS_SERVER_ISCSI, InitiatorName) == 28 && offsetof(DRVR_ISNS_SERVER_ISCSI, Reserved) == 252);

#pragma pack(pop)

extern "C" {

SDMGT_STATUS SDGet_iSNSDiscoveryConfig(SDMGT_HANDLE device, SDM_ISNS_CONFIG* cfg);
SDMGT_STATUS SDSet_iSNSDiscoveryConfig(SDMGT_HANDLE device, SDM_ISNS_CONFIG cfg);
// The targets an iSNS server reported, in the driver's list form; count is
// the number stored.
SDMGT_STATUS SDGetAlliSNSDiscoveredTargets(SDMGT_HANDLE device, std::uint32_t* count, ISNSTARGETISCSI* buffer,
                                           std::uint32_t bytes);

// The same in the server's own answer form where the port has it; one
// entry per target portal; count is the number of portals found, stored or
// not.
SDMGT_STATUS SDGetAlliSNSDiscoveredTargets_V2(SDMGT_HANDLE device, std::uint32_t* count, ISNSTARGETISCSI* buffer,
                                              std::uint32_t bytes);
// SendTargets discovery of one portal through a temporary session.
// *numTargets: the room of targets on entry, the number found on return.
// With targets null only asks whether the exchange is there.
SDMGT_STATUS SDSetSendTarget(SDMGT_HANDLE device, ISCSIIPADDR portal, std::uint16_t chap_index,
                             std::uint32_t bidirectional, DISCTARGETISCSI* targets, std::uint32_t* numTargets);

}  // extern "C"

namespace isdm {

// The data of a SendTargets Text Response gathered over its rounds, with the
// tags a continued answer asks the next request to carry back.
struct TextRounds {
  std::vector<std::uint8_t> data;
  std::uint32_t rounds = 0;
  std::uint32_t initiator_tag = 0;
  std::uint32_t transfer_tag = 0xFFFFFFFF;
  bool more = false;
};
inline constexpr std::size_t kTextResponseHead = 48;
inline constexpr std::size_t kTextDataMax = 1u << 20;
inline constexpr std::uint32_t kTextRoundsMax = 256;
// Adds one answer of `length` bytes (the length the firmware stated, at most
// the bytes read): 0, SDMGT_UNKNOWN for an answer shorter than its header or
// past the bounds above, SDMGT_OUT_OF_MEMORY.
SDMGT_STATUS add_text_round(TextRounds& rounds, const std::uint8_t* answer, std::uint32_t length);

}  // namespace isdm
