#pragma once
// The multi-boot update of the Fibre Channel chips whose flash is divided
// into regions: the check and patch of a multi-boot, boot-code or firmware
// file against the adapter, and the region writes.
#include <cstdint>

struct SDMDevice;

extern "C" {

// 0 or 28 when the file may be written; else the failing check's code. The
// common images in buffer are patched in place; a request for region 0x00
// becomes one for the whole flash.
int validateUpdateMultibootOptionROM(std::uint16_t ssdid, std::uint16_t ssvid, std::uint8_t* buffer,
                                     std::uint32_t length, const char* model, std::uint16_t deviceId, int fcodeForm);
unsigned int OptionROMRegionUpdate(SDMDevice* device, const char* path);
int doOptionROMUpdate(SDMDevice* device, const char* path);
int ReadImagePciHeader(SDMDevice* device, const std::uint8_t* buffer, std::uint32_t size);

}  // extern "C"
