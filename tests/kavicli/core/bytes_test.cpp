// Checksums, bit and byte routines and the hex dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/print.h"
#include "core/utils.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The arguments are region, length in bytes, offset of the checksum field and store flag. The
// field counts as zero while summing, so its old 12 34 56 78 has no effect: the words sum to 1 and
// the checksum is 2^32 - 1. Verifying returns the sum itself, so raising the first byte to 2 gives
// 1.
TEST(ChecksumTest, SumsOfTheRegionComeToZero) {
  Bytes r32 = {0x01, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(ComputeChecksum32(r32.data(), 8, 4, 1), 0xFFFFFFFFu);
  EXPECT_EQ(r32, (Bytes{0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(VerifyChecksum32(r32.data(), 8, 4), 0u);
  r32[0] = 0x02;
  EXPECT_EQ(VerifyChecksum32(r32.data(), 8, 4), 1u);

  // The bytes 34 12 read as 0x1234, and 0x10000 - 0x1234 = 0xEDCC, stored low byte first as CC ED.
  Bytes r16 = {0x34, 0x12, 0xAA, 0xBB};
  EXPECT_EQ(ComputeChecksum16(r16.data(), 4, 2, 1), 0xEDCC);
  EXPECT_EQ(r16, (Bytes{0x34, 0x12, 0xCC, 0xED}));

  // 1 + 2 + 3 = 6, and 256 - 6 = 250, which is 0xFA.
  Bytes r8 = {0x01, 0x02, 0x03, 0xFF};
  EXPECT_EQ(ComputeChecksum8(r8.data(), 4, 3, 1), 0xFA);
  EXPECT_EQ(r8[3], 0xFA);
  unsigned sum = 0;
  for (std::uint8_t b : r8) sum += b;
  EXPECT_EQ(sum % 256, 0u);

  // Without the store flag the field is cleared but not written.
  Bytes keep = {0x05, 0x00, 0x00, 0x00, 0x09, 0x09, 0x09, 0x09};
  EXPECT_EQ(ComputeChecksum32(keep.data(), 8, 4, 0), 0xFFFFFFFBu);
  EXPECT_EQ(keep, (Bytes{0x05, 0, 0, 0, 0, 0, 0, 0}));
}

// The whole field must fit: four bytes at offset 2 would end at 6 in a region of 4, and two bytes
// at 3 would end at 5. Refusal returns 0, which is also a possible checksum.
TEST(ChecksumTest, FieldsOutsideTheRegionAndNullRegionsChangeNothing) {
  Bytes r = {1, 2, 3, 4};
  EXPECT_EQ(ComputeChecksum32(r.data(), 4, 2, 1), 0u);
  EXPECT_EQ(ComputeChecksum16(r.data(), 4, 3, 1), 0u);
  EXPECT_EQ(ComputeChecksum8(r.data(), 4, 4, 1), 0u);
  EXPECT_EQ(ComputeChecksum8(r.data(), 4, -1, 1), 0u);
  EXPECT_EQ(r, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(ComputeChecksum32(nullptr, 4, 0, 1), 0u);
  EXPECT_EQ(VerifyChecksum32(nullptr, 4, 0), 0u);
  // A length that is no multiple of four sums the whole words only.
  Bytes odd = {1, 0, 0, 0, 9, 9};
  // Verifying does not need the field offset to lie inside the region: with 100 it still returns
  // the sum of the first word, 1.
  EXPECT_EQ(VerifyChecksum32(odd.data(), 6, 100), 1u);
}

TEST(BitsTest, SwapsAndBitNumbers) {
  // Both swaps turn 0x80FF into 0xFF80; the first result is read as signed, -128, the second as
  // unsigned, 65408.
  EXPECT_EQ(swapshort(0x80FF), -128);
  EXPECT_EQ(swapData(0x80FF), 65408);
  EXPECT_EQ(swapshort(0x1234), 0x3412);
  EXPECT_EQ(swapint(0x11223344u), 0x44332211u);
  unsigned char b[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Chg_Endian(b, 5), 2);
  EXPECT_EQ(Bytes(b, b + 5), (Bytes{5, 4, 3, 2, 1}));
  struct MsbCase {
    unsigned value;
    int msb;
  };
  // 0 and 1 both give 0, so a caller must test for zero separately.
  const MsbCase msbs[] = {{0, 0}, {1, 0}, {2, 1}, {0x100, 8}, {0x80000000u, 31}};
  for (const MsbCase& c : msbs) EXPECT_EQ(GetMSB(c.value), c.msb) << c.value;
  EXPECT_EQ(Sign(-9), -1);
  EXPECT_EQ(Sign(0), 0);
  EXPECT_EQ(Sign(3), 1);
  struct FindCase {
    int value;
    int bit;
    int wide;
    int result;
  };
  // The wide flag extends the valid bit numbers from 0-7 to 0-15. Bit 8 of 0x80 is therefore out
  // of range (-1) when narrow, but merely clear (0) when wide.
  const FindCase finds[] = {{0x80, 7, 0, 1}, {0x80, 8, 0, -1}, {0x80, 8, 1, 0}, {0x8000, 15, 1, 1},
                            {0x8000, 16, 1, -1}, {1, -1, 0, -1}, {0x80, 6, 0, 0}};
  for (const FindCase& c : finds) EXPECT_EQ(findbit(c.value, c.bit, c.wide), c.result) << c.bit;
  std::uint32_t w = 0;
  EXPECT_EQ(bit_set(&w, 33), 2u) << "bit numbers are taken modulo 32";
  EXPECT_EQ(bit_tst(&w, 1), 2u);
  EXPECT_EQ(bit_tst(&w, 2), 0u);
  EXPECT_EQ(bit_clr(&w, 1), 0u);
  // The result is bits 0 to n inverted, not their order reversed: 0xF0 with n = 3 turns the low
  // four zeros into ones, keeps the upper four and gives 0xFF. With n = -1 no bit is touched.
  EXPECT_EQ(ReverseBits(0b1010, 3), 0b0101u);
  EXPECT_EQ(ReverseBits(0xF0, 3), 0xFFu);
  EXPECT_EQ(ReverseBits(0, 31), 0xFFFFFFFFu);
  EXPECT_EQ(ReverseBits(5, -1), 5u);
}

TEST(BitsTest, FloatsDecodedArithmetically) {
  struct Case {
    std::uint32_t bits;
    float value;
  };
  // Patterns with an all-ones exponent, infinity and NaN in IEEE 754, come out as the largest
  // finite float with their sign. The comparison is exact, so even the smallest subnormal must not
  // be rounded away.
  const Case cases[] = {
      {0x3F800000u, 1.0f},   {0xBF800000u, -1.0f}, {0x40490FDBu, 3.14159274f}, {0x00000001u, 1.401298464e-45f},
      {0x7F800000u, 3.4028235e38f}, {0xFFC00000u, -3.4028235e38f}, {0x00000000u, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(intBitsToFloat(c.bits), c.value) << std::hex << c.bits;
}

TEST(HexDumpTest, LayoutOfHeaderLinesAndClosingOffset) {
  ::testing::internal::CaptureStdout();
  Bytes data;
  // Sixteen letters fill one row; the values 16 to 19 are unprintable, so the short second row
  // shows dots. Row offsets are hexadecimal (00000010 is 16), but the closing count is decimal:
  // 000020 for 20 bytes.
  for (int i = 0; i < 20; ++i) data.push_back(static_cast<std::uint8_t>(i < 16 ? 'A' + i : i));
  HexDump(data.data(), 20);
  const std::string header = "          00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n";
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            header +
                "00000000  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"
                "00000010  10 11 12 13              ....\n"
                "000020  \n");
  ::testing::internal::CaptureStdout();
  // An empty dump still prints the header and the closing count, with no row between them.
  HexDump(data.data(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), header + "000000  \n");
}

}  // namespace
