#pragma once
// What a port's new NVRAM image or an adapter's new option-ROM image must
// take over from the present one before it is written: the port's names,
// its boot settings, firmware parameters, alternate names, MAC addresses,
// and the flash areas the new option ROM does not cover.
#include <cstdint>

#include "fcmodel/devicedb.h"

extern "C" {

// Option 0 carries the boot and BIOS settings as well as the names. Images
// are 512 bytes; -1 without a device or an image, else 0.
int PreserveNvramData(SDMDevice* device, std::uint8_t* newImage, int option);
// The raw ranges of the 4 Gb firmware parameters, by chip generation.
int PreserveFirmwareNVRAMData(int generation, std::uint8_t* newImage, const std::uint8_t* oldImage);
int PreserveAltWWNNVRAMData(std::uint8_t* newImage, const std::uint8_t* oldImage);
int PreserveMACAddressNVRAMData(std::uint8_t* newImage, const std::uint8_t* oldImage);
// Both images are 1 MB option-ROM images.
int PreserveOptionROMUnusedData(std::uint8_t* newImage, const std::uint8_t* oldImage);

}  // extern "C"
