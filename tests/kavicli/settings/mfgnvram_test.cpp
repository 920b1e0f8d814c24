// The NVRAM checksum of both image sizes and the global NVRAM signature.
#include "settings/mfgnvram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Calls both functions on plain buffers, with no adapter behind them. The checksum is written into
// the caller's image and also returned. A 256-byte image then sums to zero by bytes, a longer one
// by the 32-bit words of its first 512 bytes, even when it is 1024 long.
TEST(MfgNvram, ChecksumSealsBothImageSizes) {
  for (int size : {256, 512, 1024}) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
    // The pattern holds each byte value once per 256, so unsealed it sums to 0x80 and the zero
    // below needs a real seal.
    for (int i = 0; i < size; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::vector<std::uint8_t> before = image;
    const std::uint32_t stored = ComputeNVRAMDataChecksum(image.data(), size);
    if (size == 256) {
      std::uint8_t sum = 0;
      for (int i = 0; i < 256; ++i) sum = static_cast<std::uint8_t>(sum + image[static_cast<std::size_t>(i)]);
      EXPECT_EQ(sum, 0);
      EXPECT_EQ(stored, image[255]);
    } else {
      std::uint32_t sum = 0;
      for (int i = 0; i < 512; i += 4) {
        std::uint32_t w = 0;
        std::memcpy(&w, &image[static_cast<std::size_t>(i)], 4);
        sum += w;
      }
      EXPECT_EQ(sum, 0u) << size;
      // Only word 127 changed, also in a larger buffer.
      for (int i = 0; i < size; ++i)
        if (i < 508 || i > 511) ASSERT_EQ(image[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]);
    }
  }
}

TEST(MfgNvram, ChecksumRefusesOddSizes) {
  std::vector<std::uint8_t> image(300, 0x11);
  EXPECT_EQ(ComputeNVRAMDataChecksum(image.data(), 300), 0x20000072u);
  EXPECT_EQ(image, std::vector<std::uint8_t>(300, 0x11));
  EXPECT_EQ(ComputeNVRAMDataChecksum(nullptr, 512), 0u);
}

// A null gives 27, not 0, so a caller must compare with 1 rather than test for nonzero.
TEST(MfgNvram, GlobalSignature) {
  const std::uint8_t upper[4] = {'K', 'X', 'C', ' '}, lower[4] = {'k', 'x', 'c', ' '}, other[4] = {'K', 'X', 'C', 0};
  EXPECT_EQ(isValidGlobalNVRAMSignature(upper), 1);
  EXPECT_EQ(isValidGlobalNVRAMSignature(lower), 0);
  EXPECT_EQ(isValidGlobalNVRAMSignature(other), 0);
  EXPECT_EQ(isValidGlobalNVRAMSignature(nullptr), 27);
}

}  // namespace
