#pragma once
// The manufacturing NVRAM helpers: the NVRAM checksum, the global NVRAM
// signature test, the image built from a ".dat" template on the shared
// template walk, the port identity carried over from the flash image, and
// the manufacturing updates of one port's or every port's NVRAM from a
// template.
#include <cstdint>

struct SDMDevice;

extern "C" {

// Stores the image's checksum (byte 255 of a 256-byte image, word 127 of a
// larger one) and returns it; 0 for a null image; 0x20000072 untouched for a
// size that is neither 256 nor at least 512.
std::uint32_t ComputeNVRAMDataChecksum(std::uint8_t* image, int size);
// 1 when the image starts with "KXC ", 0 when not, 27 for a null image.
int isValidGlobalNVRAMSignature(const std::uint8_t* image);

// Builds newImage (size bytes) from the template; the subsystem IDs are
// compared with currentImage's unless skipIdCheck is set. 0, or 8 no device,
// 1 no file, 2 read error, 5 ID mismatch, 6 template shorter than the image,
// 13 the fields do not fill the image exactly, 15 invalid line or serial
// size, 115 no memory. Nothing is written past the image.
int ZMFGUpdateNvramBuffer(SDMDevice* device, const char* path, std::uint8_t* newImage, std::uint8_t* currentImage,
                          int size, int skipIdCheck);
// The port's identity from currentImage into newImage: names, firmware
// data of the 4 Gb chips, alternate names and MACs as the chip keeps them.
int ZMFGPreserveNvramData(SDMDevice* device, std::uint8_t* newImage, std::uint8_t* currentImage);
int ZMFGPreserveFirmwareNVRAMData(int kind4Gb, std::uint8_t* newImage, const std::uint8_t* currentImage);
int ZMFGPreserveAltWWNNVRAMData(std::uint8_t* newImage, const std::uint8_t* currentImage);
int ZMFGPreserveMACAddressNVRAMData(std::uint8_t* newImage, const std::uint8_t* currentImage);
// 1 when the image's ENode MAC (bytes 64-69) is all zero, else 0.
int ZMFGIsNvramENodeMACAddressZero(const std::uint8_t* image);
// The 6-byte MAC into the image's ENode MAC bytes; 0.
int ZMFGUpdateNvramENodeMACAddressFromBoardCfgMACAdress(std::uint8_t* image, const std::uint8_t* mac);


// The manufacturing updates. nvramType 0 is the Fibre Channel NVRAM, 1 the
// FCoE NVRAM; selector is the chip family of the command line (2 K7X, 3
// Birch, 5 the 8 Gb chip, 6 Cedar, 7 the 32 Gb chips, 0 none).
// One port by selector: the family's status, or 8 (no port, a virtual port,
// another selector).
int ZMFGUpdateNVRAMFromFileToHBAPort(SDMDevice* device, const char* path, int nvramType, int selector);
// Every eligible port by selector: 8 no port listed or another selector, 1
// or 13 the file cannot be opened or sized, else the family loop's status.
int ZMFGUpdateNVRAMFromFileToAllHBAs(const char* path, int nvramType, int selector);
// The converged port updates: the template's image with the port's identity
// written into the port's NVRAM region. 0; 82 the build or the write
// failed, the region is shorter than the image, or (K7X) the port is not
// the family's; 8 the same refusals on Birch and Cedar; 36 no layout or the
// region is not in it; 115 no memory; a failed region read's status.
int ZMFGUpdateNVRAMFromFileToK7XHBAPort(SDMDevice* device, const char* path, int nvramType, int selector);
int ZMFGUpdateNVRAMFromFileToBirchHBAPort(SDMDevice* device, const char* path, int nvramType, int selector);
int ZMFGUpdateNVRAMFromFileToCedarHBAPort(SDMDevice* device, const char* path, int nvramType, int selector);
// The Fibre Channel NVRAM of the 8 Gb (selector 5) and 32 Gb (7) chips
// through the ordinary NVRAM update; 8 for any other port.
int ZMFGUpdateNVRAMFromFileToFCHBAPort(SDMDevice* device, const char* path, int nvramType, int selector);
// Every eligible port of the family in list order: 82 when any failed, else
// 0; 82 (K7X, Cedar) or 8 (Birch, FC) with no port listed; 1 or 13 for the
// file.
int ZMFGUpdateNVRAMFromFileToAllK7XHBAs(const char* path, int nvramType, int selector);
int ZMFGUpdateNVRAMFromFileToAllBirchHBAs(const char* path, int nvramType, int selector);
int ZMFGUpdateNVRAMFromFileToAllCedarHBAs(const char* path, int nvramType, int selector);
int ZMFGUpdateNVRAMFromFileToAllFCHBAs(const char* path, int nvramType, int selector);

}  // extern "C"
