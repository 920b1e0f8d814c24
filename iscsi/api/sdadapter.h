#pragma once
// Adapter-level calls of one port: parameters, default name, boot code,
// chip type and MAC addresses.
#include <cstddef>
#include <cstdint>

#include "bootcode.h"
#include "sdmgt.h"

// The adapter-level iSCSI parameters (112 bytes, naturally aligned).
struct HBALEVELPARAMSISCSI {
  std::uint16_t TCPMaxWindowSize;
  std::uint16_t FragReassTimeout;
  std::uint32_t ReservedTCPConfig;
  char Alias[65];
  std::uint8_t Reserved[39];
};
static_assert(sizeof(HBALEVELPARAMSISCSI) == 112);
static_assert(offsetof(HBALEVELPARAMSISCSI, Alias) == 8);

extern "C" {

SDMGT_STATUS SDGetHBALevelParams(SDMGT_HANDLE device, HBALEVELPARAMSISCSI* params);
// name holds at least 225 bytes.
SDMGT_STATUS SDGetDefaultiSCSIName(SDMGT_HANDLE device, char* name);
SDMGT_STATUS SDGetBootcodeInfo(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info);
// info holds 140 bytes.
SDMGT_STATUS SDGetBIOSInfo(SDMGT_HANDLE device, void* info);
// type holds 4 bytes.
SDMGT_STATUS SDGetChipType(SDMGT_HANDLE device, char* type);
SDMGT_STATUS SDChecksumBootCode(SDMGT_HANDLE device);
SDMGT_STATUS SDEraseBootCode(SDMGT_HANDLE device);
SDMGT_STATUS SDGetNetworkMac(SDMGT_HANDLE device, std::int32_t port, std::uint8_t* mac);
SDMGT_STATUS SDGetiSCSIMac(SDMGT_HANDLE device, std::uint8_t* mac);

}  // extern "C"

namespace isdm {
// The chip type text without the call's frame, for calls already inside one.
SDMGT_STATUS chip_type(SDMGT_HANDLE device, char* type);
// The port's portal record (692 bytes) by the library or the driver.
SDMGT_STATUS query_portal(SDMGT_HANDLE device, std::uint8_t* record);
}  // namespace isdm
