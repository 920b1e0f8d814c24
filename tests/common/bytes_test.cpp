/*
 * Checks the bounds rules of the byte helpers on small fixed arrays: reads and writes that would
 * cross the end fail, a reader that failed once yields zeros from then on, and field copies end at
 * the field's width or the destination's last byte.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "zv/bytes.h"

namespace {

// Distinct values show both offset and byte order: little-endian at 2 takes 03 04 05 06 and gives
// 0x06050403.
const std::array<std::uint8_t, 6> kBuf = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

TEST(Bytes, ReadsRespectTheEndWithoutOverflow) {
  std::span<const std::uint8_t> b(kBuf);
  std::uint32_t v = 0;
  EXPECT_TRUE(zv::read_u32_le(b, 2, v));
  EXPECT_EQ(v, 0x06050403u);
  EXPECT_TRUE(zv::read_u32_be(b, 0, v));
  EXPECT_EQ(v, 0x01020304u);
  v = 7;
  EXPECT_FALSE(zv::read_u32_le(b, 3, v));
  EXPECT_EQ(v, 7u) << "a failed read leaves the output alone";
  EXPECT_FALSE(zv::read_u32_le(b, SIZE_MAX - 1, v)) << "offset + width must not wrap";
  EXPECT_TRUE(zv::sub(b, 6, 0).empty());
  EXPECT_TRUE(zv::sub(b, 5, 2).empty());
  EXPECT_EQ(zv::sub(b, 4, 2).size(), 2u);
}

TEST(Bytes, ReaderFailsOnceAndStaysFailed) {
  zv::Reader r{std::span<const std::uint8_t>(kBuf)};
  EXPECT_EQ(r.u16le(), 0x0201);
  EXPECT_EQ(r.u16be(), 0x0304);
  // Four of six bytes are consumed, so a four-byte read cannot fit.
  EXPECT_EQ(r.u32le(), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0u) << "no read after the first failure";
  EXPECT_EQ(r.left(), 0u);
}

TEST(Bytes, WritersStayInsideTheBuffer) {
  std::array<std::uint8_t, 4> out{};
  EXPECT_TRUE(zv::write_le<std::uint16_t>(out, 2, 0xBEEF));
  EXPECT_FALSE(zv::write_le<std::uint32_t>(out, 1, 0xFFFFFFFF));
  EXPECT_TRUE(zv::write_be<std::uint16_t>(out, 0, 0x1234));
  // EF BE is 0xBEEF stored low byte first; the refused write at offset 1 left no trace.
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x12, 0x34, 0xEF, 0xBE}));
}

TEST(Bytes, CopyFieldStopsAtTheFieldWidth) {
  const char field[4] = {'a', 'b', 'c', 'd'};  // no terminator
  char dst[16];
  zv::copy_field(dst, sizeof dst, field, sizeof field);
  EXPECT_STREQ(dst, "abcd");
  char tiny[3];
  zv::copy_field(tiny, sizeof tiny, field, sizeof field);
  EXPECT_STREQ(tiny, "ab");
  const char shorter[4] = {'x', '\0', 'y', 'z'};
  zv::copy_field(dst, sizeof dst, shorter, sizeof shorter);
  EXPECT_STREQ(dst, "x");
}

}  // namespace
