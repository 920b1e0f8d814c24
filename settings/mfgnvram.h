#pragma once
// The manufacturing NVRAM helpers: the NVRAM checksum and the global NVRAM
// signature test.
#include <cstdint>

extern "C" {

// Stores the image's checksum (byte 255 of a 256-byte image, word 127 of a
// larger one) and returns it; 0 for a null image; 0x20000072 untouched for a
// size that is neither 256 nor at least 512.
std::uint32_t ComputeNVRAMDataChecksum(std::uint8_t* image, int size);
// 1 when the image starts with "KXC ", 0 when not, 27 for a null image.
int isValidGlobalNVRAMSignature(const std::uint8_t* image);

}  // extern "C"
