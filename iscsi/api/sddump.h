#pragma once
// Crash record, mini-dump configuration, the mini-dump request, the NVRAM
// and flash dump and the flash write test of a port.
#include <cstddef>
#include <cstdint>

#include "sdmgt.h"

// The firmware's mini-dump settings; the driver's request carries them in
// its first two words of 16 bytes.
struct ISCSI_MINIDUMP_CONFIG {
  std::uint32_t state;  // 0 disabled
  std::uint32_t capture_mask;
};
static_assert(sizeof(ISCSI_MINIDUMP_CONFIG) == 8 && offsetof(ISCSI_MINIDUMP_CONFIG, capture_mask) == 4);

#pragma pack(push, 1)
// The header a core-dump transfer starts with.
struct ISCSI_CORE_DUMP_HEADER {
  char ValidCookie[4];  // "ZLVR"
  char DumpIDString[12];
  std::uint64_t Timestamp;
  std::uint32_t TotalImageSize;
  std::uint32_t Core_Dump_Offset;
  std::uint32_t Probe_Dump_Offset;
  std::uint32_t Queue_Dump_Offset;
  std::uint8_t Reserved[24];
  char Driver[48];
  char ioctlmod[144];
};
// One block of the transfer; the data follows at 19.
struct ISCSI_CORE_DUMP_BLOCK {
  std::uint32_t DataLen;
  std::uint32_t Offset;
  std::uint8_t LastBlockFlag;
  std::uint8_t Reserved1[3];
  std::uint32_t TotalMdLength;
  std::uint8_t Reserved2[3];
};
#pragma pack(pop)
static_assert(sizeof(ISCSI_CORE_DUMP_HEADER) == 256 && offsetof(ISCSI_CORE_DUMP_HEADER, Timestamp) == 16);
static_assert(offsetof(ISCSI_CORE_DUMP_HEADER, TotalImageSize) == 24 && offsetof(ISCSI_CORE_DUMP_HEADER, Driver) == 64 &&
              offsetof(ISCSI_CORE_DUMP_HEADER, ioctlmod) == 112);
static_assert(sizeof(ISCSI_CORE_DUMP_BLOCK) == 19 && offsetof(ISCSI_CORE_DUMP_BLOCK, LastBlockFlag) == 8 &&
              offsetof(ISCSI_CORE_DUMP_BLOCK, TotalMdLength) == 12);

extern "C" {

// The firmware's dump into a new file at path (mode 0600): the one the driver
// saved for this port or its partner, else fetched block by block.
SDMGT_STATUS SDGetCoreDump(SDMGT_HANDLE device, std::uint64_t earliest, const char* path);
SDMGT_STATUS LocalGetCoreDump(SDMGT_HANDLE device, std::uint64_t earliest, const char* path);

// The 4096-byte crash record of a 0x4010 port into a new file at path (mode 0600).
SDMGT_STATUS SDGetCrashRecord(SDMGT_HANDLE device, const char* path);
SDMGT_STATUS SDIGetMiniDumpConfig(SDMGT_HANDLE device, ISCSI_MINIDUMP_CONFIG* out);
SDMGT_STATUS SDISetMiniDumpConfig(SDMGT_HANDLE device, ISCSI_MINIDUMP_CONFIG* in);
// Asks the driver for a firmware mini-dump of a Gen2 port now.
SDMGT_STATUS SDInternalCmdHbaMiniDump(SDMGT_HANDLE device);
// Reads each flash region (0: all, else the region of the low byte's code)
// and writes it back unchanged; -1 is refused.
SDMGT_STATUS SDTestNVRAMFlashWrite(SDMGT_HANDLE device, std::int32_t region);
SDMGT_STATUS SDDumpNVRAMFlash(SDMGT_HANDLE device, const char* path);

}  // extern "C"
