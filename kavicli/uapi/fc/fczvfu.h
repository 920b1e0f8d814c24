#pragma once
// The Fibre Channel layer's flash-access callbacks for the main library's
// copy of the flash-update library: region reads and the layout table through
// the device-management library, region writes through the option-ROM
// writer, the running firmware version of the port, and the translation of
// the library's statuses into the unified API's. The device context is the
// FC layer's device record (ZUAPI_SDMDevice or SDMDevice, same layout).
#include <cstdint>

#include "zvfu.h"

extern "C" {

ZVFU_STATUS fcZVFUReadFlashRegion(void* device, std::uint32_t region, std::uint32_t size, std::uint8_t* buffer);
ZVFU_STATUS fcZVFUWriteFlashRegion(void* device, std::uint32_t region, std::uint32_t size, std::uint8_t* data);
// A table of 8 + 8 n bytes from the core allocator that the library frees;
// on failure both outputs are null and 0.
ZVFU_STATUS fcZVFUGetFlashLayoutTable(void* device, ZVFU_FLASH_LAYOUT_TABLE** table, std::uint32_t* size);
// "major.minor.sub" of the running firmware; 1 when fewer than three numbers
// were read (those read stay in the outputs).
ZVFU_STATUS fcZVFUGetRunningFirmwareVersion(void* device, std::uint32_t* major, std::uint32_t* minor,
                                            std::uint32_t* subMinor);
void fcZVFULogMsg(std::int32_t level, const char* text);
// Registers the callbacks for 0x8021, 0x8031, 0x8041 and 0x2031 where no row
// holds the ID yet; again adds nothing.
void fcZVFUInit(void);
int fcZVFUStatusToCNAStatus(std::uint32_t status);

}  // extern "C"
