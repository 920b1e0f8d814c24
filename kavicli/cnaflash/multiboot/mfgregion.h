#pragma once
// Manufacturing-mode writes of one firmware region from a file: the Fibre
// Channel firmware (region 1) and its second image (2), the soft ROM (3)
// and the FCoE firmware (0xA4). The file replaces the start of the region;
// the rest keeps what the adapter holds.
#include <cstdint>

#include "fcmodel/devicedb.h"
#include "optrom/ilt.h"

extern "C" {

// 0, or a status: negative (file unreadable, no memory for it), 8, 27 file
// too large, 30 wrong firmware, 36, 37, 115, 459, 461, 900 write failed.
// Prints its failure message; nothing on success.
int ZMFGFlashRegionUpdate(SDMDevice* device, const char* path, std::uint32_t region);

// The manufacturing commands; mode 3 (the Birch family) is the only one
// they act in.
int ZMFGUpdateFCFirmwareFromFileToHBAPort(SDMDevice* device, const char* path, int mode);
int ZMFGUpdateFCoEFirmwareFromFileToHBAPort(SDMDevice* device, const char* path, int mode);
int ZMFGUpdateSoftROMFirmwareFromFileToHBAPort(SDMDevice* device, const char* path, int mode);
int ZMFGUpdateFCFirmwareFromFileToAllHBAs(const char* path, int mode);
int ZMFGUpdateFCoEFirmwareFromFileToAllHBAs(const char* path, int mode);
int ZMFGUpdateSoftROMFirmwareFromFileToAllHBAs(const char* path, int mode);

// Copies one entry's bytes to the same offset of updateBuffer: 1, or 0 when
// the entry does not lie inside size bytes (both buffers hold size).
int UpdateGenericImageRegion(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                             const ILT_Region_t* region);

}  // extern "C"
