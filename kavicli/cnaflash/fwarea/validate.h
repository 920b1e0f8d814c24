#pragma once
// Firmware-area data-file validation: a data file checked for an adapter and
// region before it is written, a template checked before a region is saved
// through it, a data file read into the file-image buffer for version
// queries, and the adapter-specific preload bytes carried into a new table.
#include <cstdint>

struct SDMDevice;

extern "C" {

// Builds the file's image into image (size bytes, the region's size) and
// checks it for the adapter: 0, 1, 2, 8, 11, 12, 13, 14, 15, 35, 354.
int ValidateFirmwareDataFile(SDMDevice* device, int region, const char* dataFilePath, std::uint8_t* image,
                             int size);
// Copies the template's character fields into the region buffer and checks
// its signature for the adapter: 0 or a status.
int ValidateFwAreaBufferForSaveToFileOperation(SDMDevice* device, const char* templatePath, std::uint8_t* buffer,
                                               int size, int region);
// Validates the data file and leaves its image in the file-image buffer;
// -1 (nothing done) for a length of 0.
int PopulateFwPreloadTableBufferReadFromFile(SDMDevice* device, int region, std::uint32_t length,
                                             const char* dataFilePath);
// Bytes 148 to 163 of the current table into the new one; -1 for a null image.
int PreserveFirmwarePreloadData(std::uint8_t* newImage, const std::uint8_t* currentImage);
// The Birch (chip 21: 128-159) and 16 Gb and Dorrit (24, 25: 0x1540-0x155F)
// ranges; other chip types copy nothing. -1 for a null image.
int PreserveBirchFirmwarePreloadData(int chipType, std::uint8_t* newImage, const std::uint8_t* currentImage);

}  // extern "C"
