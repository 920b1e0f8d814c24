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

extern "C" {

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
