// The flash fixture builders: each format written, read back and written
// again gives the same bytes, and the bytes sit where the format puts them.
#include <gtest/gtest.h>

#include <numeric>

#include "zvsim/images.h"

namespace {

using namespace zvsim::fixtures;

// Bytes promote to int before a shift, so only the top one is cast: shifted left by 24, a value of
// 0x80 or more would not fit a signed int. at() throws when fewer than four bytes remain at off,
// so a block that is too short fails the test instead of being read past its end.
std::uint32_t le32(const Bytes& b, std::size_t off) {
  return b.at(off) | b.at(off + 1) << 8 | b.at(off + 2) << 16 | static_cast<std::uint32_t>(b.at(off + 3)) << 24;
}
std::uint32_t be32(const Bytes& b, std::size_t off) {
  return static_cast<std::uint32_t>(b.at(off)) << 24 | b.at(off + 1) << 16 | b.at(off + 2) << 8 | b.at(off + 3);
}

TEST(FlashParts, LayoutTablesRoundTrip) {
  // Two regions with attributes, another leading number, no regions at all, and a last field set
  // by hand instead of left empty: in each case what parse returns has to reproduce the same
  // bytes.
  const Flt tables[] = {
      {1, {FltRegion::region(0x07, 0, 0x40000), FltRegion::region(0x01, 0x80000, 0x40000, kFltReadOnly | kFltResetAfterWrite)}, {}, {}},
      {2, {FltRegion::region(0x15, 0x120200, 0x200)}, {}, {}},
      {1, {}, {}, {}},
      {1, {FltRegion::region(0xff, 0, 0x400000)}, {}, std::uint16_t{0x1234}},
  };
  for (const Flt& t : tables) {
    Bytes b = t.bytes();
    auto parsed = Flt::parse(b);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->bytes(), b);
    EXPECT_EQ(parsed->regions, t.regions);
  }
  Bytes b = tables[0].bytes();
  // An 8-byte header, then 16 bytes for each of the two regions; the offsets below rest on this,
  // the second entry starting at 8 + 16 = 24.
  ASSERT_EQ(b.size(), 8u + 32u);
  EXPECT_EQ(b[2], 32) << "length of the entries";
  EXPECT_EQ(le32(b, 24), 0x00030001u) << "code byte 0, attributes byte 2";
  // The end is inclusive: 0x80000 + 0x40000 - 1 = 0xbffff, kept 12 bytes into the entry.
  EXPECT_EQ(le32(b, 36), 0xbffffu) << "end";
  std::uint16_t sum = 0;
  // Little-endian 16-bit words, header included, must sum to zero modulo 65536. Reading b[i + 1]
  // needs an even size, which the 40 bytes asserted above give.
  for (std::size_t i = 0; i < b.size(); i += 2) sum = static_cast<std::uint16_t>(sum + (b[i] | b[i + 1] << 8));
  EXPECT_EQ(sum, 0);
  EXPECT_FALSE(Flt::parse(Bytes(b.begin(), b.end() - 1))) << "entries past the block";
}

TEST(FlashParts, RomChainsRoundTripAndCarryTheLastImageBitAndChecksums) {
  const std::vector<std::vector<RomImage>> chains = {
      {{kCodeBios, 0x0105, 2, 0x1e5a, 0x2532, std::uint16_t{0x1e5a}, {}, 0x40},
       {kCodeFcode, 0x0403, 1, 0x1e5a, 0x2532, {}, {}, 0x1c + 8},
       {kCodeEfi, 0x0601, 3, 0x1e5a, 0x2532, {}, {}, 0x40}},
      {RomImage::of(kCodeEfi, 0x6405)},
  };
  for (const auto& chain : chains) {
    Bytes b = rom_chain(chain);
    auto parsed = parse_rom_chain(b);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(rom_chain(*parsed), b);
    EXPECT_EQ(parsed->size(), chain.size());
  }
  Bytes b = rom_chain(chains[0]);
  ASSERT_EQ(b.size(), 6u * 512);
  // Image sizes count in units of 512 bytes, so lengths of 2, 1 and 3 put the images at 0, 1024
  // and 1536, and the chain ends at 3072.
  const std::size_t starts[] = {0, 1024, 1536};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t s = starts[i];
    EXPECT_EQ(b[s], 0x55);
    EXPECT_EQ(b[s + 1], 0xAA);
    // The PCIR structure is found through the 16-bit offset at 0x18, relative to the image's own
    // start, not the chain's.
    std::size_t pcir = b[s + 0x18] | b[s + 0x19] << 8;
    EXPECT_EQ(std::string(b.begin() + s + pcir, b.begin() + s + pcir + 4), "PCIR");
    EXPECT_EQ(b[s + pcir + 21] & 0x80, i == 2 ? 0x80 : 0) << "last-image bit of image " << i;
    std::size_t len = 512 * (b[s + pcir + 16] | b[s + pcir + 17] << 8);
    EXPECT_EQ(std::accumulate(b.begin() + s, b.begin() + s + len, 0u) % 256, 0u) << "image " << i;
  }
  EXPECT_EQ(std::string(b.begin() + 0x1c, b.begin() + 0x20), "SVID");

  std::vector<RomImage> early = chains[0];
  // All three images are still written, but the first now carries the bit, so parsing must stop
  // there and return one.
  early[0].last = true;
  auto parsed = parse_rom_chain(rom_chain(early));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 1u) << "the chain ends at the first last-image bit";
  // The first 1024 bytes are exactly the first image, whole but without its last-image bit, so the
  // parser runs out of data while expecting another.
  EXPECT_FALSE(parse_rom_chain(Bytes(b.begin(), b.begin() + 1024))) << "no last image before the end";
}

TEST(FlashParts, RiscFirmwareRoundTripsAndEachSegmentSumsToZero) {
  const RiscFirmware images[] = {{8, 2, 0, 64, 32}, {100, 2, 0, 8, 5}, {0xFFFFFFFF, 0, 7, 300, 17}};
  for (const RiscFirmware& fw : images) {
    Bytes b = fw.bytes();
    auto parsed = RiscFirmware::parse(b);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, fw);
    EXPECT_EQ(parsed->bytes(), b);
    EXPECT_EQ(be32(b, 12), fw.first_words);
    EXPECT_EQ(be32(b, 16), fw.major);
    // The second segment starts right after the first, at byte 4 * first_words, and keeps its own
    // length in its fourth word just as the first does.
    EXPECT_EQ(be32(b, 4 * fw.first_words + 12), fw.second_words);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < fw.first_words; ++i) sum += be32(b, 4 * i);
    EXPECT_EQ(sum, 0u);
  }
  Bytes b = images[0].bytes();
  // Byte 40 lies in word 10 of the first segment; flipping one bit there leaves that segment's sum
  // nonzero, and parse must refuse the image.
  b[40] ^= 1;
  EXPECT_FALSE(RiscFirmware::parse(b));
}

TEST(FlashParts, HeaderAndImageStatusRoundTrip) {
  FirmwareHeader h{kFirmwareHeaderSignature, 5, 4, 0x0103, 0x11, 0x22, 0x33};
  Bytes hb = h.bytes();
  ASSERT_EQ(hb.size(), 32u);
  EXPECT_EQ(le32(hb, 0), 0x40400003u);
  EXPECT_EQ(hb[4], 5);
  // The low byte of 0x0103 comes first, so this number is little-endian like the signature.
  EXPECT_EQ(hb[6], 3);
  ASSERT_TRUE(FirmwareHeader::parse(hb));
  EXPECT_EQ(*FirmwareHeader::parse(hb), h);
  EXPECT_EQ(FirmwareHeader::parse(hb)->bytes(), hb);

  // Neither an unfamiliar signature nor a wrong checksum makes parse fail: both must come back as
  // they were written.
  const ImageStatus records[] = {{1, 5, 2, 3, kImageStatusSignature, {}},
                                 {0, 0xBEEF, 0, 0, 0x12345678, {}},
                                 {1, 4, 0, 0, kImageStatusSignature, 0xDEADBEEF}};
  for (const ImageStatus& s : records) {
    Bytes b = s.bytes();
    ASSERT_EQ(b.size(), 16u);
    auto parsed = ImageStatus::parse(b);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, s);
    EXPECT_EQ(parsed->bytes(), b);
    EXPECT_EQ(b[1] | b[2] << 8, s.gen_num) << "generation number unaligned at 1";
    std::uint32_t sum = le32(b, 0) + le32(b, 4) + le32(b, 8) + le32(b, 12);
    // With no checksum given, bytes() fills in the one that brings the four words to zero; a given
    // one, 0xDEADBEEF here, is written as it is and the sum stays nonzero.
    EXPECT_EQ(sum == 0, !s.checksum.has_value());
  }
}

TEST(FlashParts, VersionRegionsPutTheirBytesInPlace) {
  Bytes mpi = mpi_region(1, 2, 3);
  EXPECT_EQ(Bytes(mpi.begin() + 17, mpi.begin() + 20), (Bytes{1, 2, 3}));
  Bytes edc = edc_region(4, 5, 6);
  EXPECT_EQ(le32(edc, 0), 0x5555BBBBu);
  EXPECT_EQ(edc[19], 6);
  Bytes fw = mpi_fw_region({1, 2, 3, 4});
  // Each number sits in the last byte of its own 4-byte word, from the word at 16 to the one at
  // 28.
  EXPECT_EQ((Bytes{fw[19], fw[23], fw[27], fw[31]}), (Bytes{1, 2, 3, 4}));
  Bytes pep = pep_fw_region({5, 6, 7, 8});
  // Here the four share one word in reverse order: read little-endian at 76 it is 0x05060708.
  EXPECT_EQ((Bytes{pep[79], pep[78], pep[77], pep[76]}), (Bytes{5, 6, 7, 8}));
}

}  // namespace
