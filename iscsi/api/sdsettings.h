#pragma once
// Adapter-wide settings outside the initiator block: boot targets, the boot
// code's DHCP options, alias, TCP window and configuration, link words.
#include <cstddef>
#include <cstdint>

#include "bootcode.h"
#include "fwblocks.h"
#include "sdadapter.h"

#pragma pack(push, 1)
// The boot targets as the parameters area and the NVRAM write keep them.
struct BOOTTARGETBLOCKISCSI {
  std::uint16_t Flags;
  std::uint8_t PriID;
  std::uint8_t PriLUN[8];
  std::uint8_t SecID;
  std::uint8_t SecLUN[8];
};
#pragma pack(pop)
static_assert(sizeof(BOOTTARGETBLOCKISCSI) == 20 && offsetof(BOOTTARGETBLOCKISCSI, PriLUN) == 3 &&
              offsetof(BOOTTARGETBLOCKISCSI, SecID) == 11 && offsetof(BOOTTARGETBLOCKISCSI, SecLUN) == 12);

extern "C" {

SDMGT_STATUS SDSetBootcodeInfo(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info);
SDMGT_STATUS SDSetBIOSInfo(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info);
SDMGT_STATUS SDGetBootcodeDhcp(SDMGT_HANDLE device, BOOTCODEDHCPISCSI* dhcp);
SDMGT_STATUS SDSetBootcodeDhcp(SDMGT_HANDLE device, BOOTCODEDHCPISCSI* dhcp);
// Writes the boot-code image to "bootcode.dl0.dl" in the private dump
// directory (/tmp/zvdump under the system root); 1 when it cannot be made.
SDMGT_STATUS SDdumpBootcode(SDMGT_HANDLE device);
// At most 65 bytes of the alias are kept.
SDMGT_STATUS SDSetHBAAlias(SDMGT_HANDLE device, const char* alias);
SDMGT_STATUS SDSetHBALevelParams(SDMGT_HANDLE device, HBALEVELPARAMSISCSI* params);
SDMGT_STATUS SDSetTCPMaxWindowSize(SDMGT_HANDLE device, std::uint16_t size);
SDMGT_STATUS SDGetAutoNegFlowCntlLinkSpd(SDMGT_HANDLE device, std::uint16_t* word);
SDMGT_STATUS SDSetAutoNegFlowCntlLinkSpd(SDMGT_HANDLE device, std::uint16_t word);

}  // extern "C"
