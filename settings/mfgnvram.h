#pragma once
// The manufacturing NVRAM helpers: the NVRAM checksum, the global NVRAM
// signature test, the image built from a ".dat" template on the shared
// template walk, and the port identity carried over from the flash image.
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

}  // extern "C"
