#pragma once
// The iSCSI library's callbacks for the flash-update library: flash regions,
// the layout table, the running firmware version, log lines and statuses.
#include <cstdint>

#include "sdmgt.h"
#include "zvfu.h"

extern "C" {

void zvfuISCSIInit(void);
// portID points to the API device index of the port.
ZVFU_STATUS zvfuISCSIReadFlashRegion(void* portID, std::uint32_t region, std::uint32_t size, std::uint8_t* buffer);
ZVFU_STATUS zvfuISCSIWriteFlashRegion(void* portID, std::uint32_t region, std::uint32_t size, std::uint8_t* buffer);
ZVFU_STATUS zvfuISCSIGetFlashLayoutTable(void* portID, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size);
ZVFU_STATUS zvfuISCSIGetRunningFirmwareVersion(void* portID, std::uint32_t* major, std::uint32_t* minor,
                                               std::uint32_t* sub);
void zvfuISCSILogMessage(std::int32_t level, const char* text);
SDMGT_STATUS cnaZVFUStatusToIsdmStatus(std::uint32_t status);

}  // extern "C"
