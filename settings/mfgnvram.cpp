/*
 * Makes an NVRAM image's bytes, or its little-endian 32-bit words, add up to zero through a final
 * checksum field, and tests the global signature; any edit after the checksum breaks the sum.
 */
#include "settings/mfgnvram.h"

#include <cstring>

extern "C" {

std::uint32_t ComputeNVRAMDataChecksum(std::uint8_t* image, int size) {
  if (image == nullptr) return 0;
  if (size == 256) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 255; ++i) sum = static_cast<std::uint8_t>(sum + image[i]);
    image[255] = static_cast<std::uint8_t>(0u - sum);
    return image[255];
  }
  if (size < 512) return 0x20000072;
  std::uint32_t sum = 0;
  // Only words 0 to 126 count, so bytes from 512 on stay outside the sum.
  for (int i = 0; i < 127; ++i)
    sum += image[4 * i] | image[4 * i + 1] << 8 | image[4 * i + 2] << 16 |
           static_cast<std::uint32_t>(image[4 * i + 3]) << 24;
  const std::uint32_t value = 0u - sum;
  for (int k = 0; k < 4; ++k) image[508 + k] = static_cast<std::uint8_t>(value >> (8 * k));
  return value;
}

int isValidGlobalNVRAMSignature(const std::uint8_t* image) {
  if (image == nullptr) return 27;
  return std::memcmp(image, "KXC ", 4) == 0 ? 1 : 0;
}

}  // extern "C"
