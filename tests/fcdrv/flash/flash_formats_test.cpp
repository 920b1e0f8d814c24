// What the library reads out of flash contents without the driver: layout
// table blocks and lookups, the block window of a write, boot-code chains,
// RISC firmware, the firmware header, image-status records and the converged
// version answer. Inputs come from the simulator's image builders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_versions.h"
#include "zvsim/images.h"

namespace {

using namespace zvsim::fixtures;
namespace fc = zv::fcdrv;

// Pads the table with 0xFF, the value of erased flash, up to one full block. The table must not be
// longer than the block, because std::copy does no bounds check on the destination.
Bytes block_with(const Bytes& table) {
  Bytes block(ZV_FLT_BLOCK_SIZE, 0xFF);
  std::copy(table.begin(), table.end(), block.begin());
  return block;
}

// Gives an empty list for a refused table, so a size check tells refusal from success. The vector
// is first sized by whole 16-byte entries, then shrunk to the count that read_flt_entries reports.
// A length of 40 therefore makes room for two entries, and the odd 8 bytes are dropped by the
// integer division.
std::vector<zv_flash_region> entries_of(const Bytes& block) {
  auto h = fc::usable_flt_header(block);
  if (!h) return {};
  std::vector<zv_flash_region> e(h->length / 16);
  e.resize(fc::read_flt_entries(block, e));
  return e;
}

TEST(FlashLayoutTable, OnlyAWholeVersionOneTableWithAZeroSumIsUsed) {
  const std::vector<FltRegion> regions = {FltRegion::region(0x07, 0, 0x40000),
                                          FltRegion::region(0x01, 0x80000, 0x40000, kFltReadOnly)};
  std::vector<FltRegion> full(255, FltRegion::region(0x80, 0x1000, 0x10));  // 4080 bytes of entries
  // The third field overrides the length that would follow from the entries. The 255 entries take
  // 4080 bytes but the header claims 4096, one entry more than the table holds.
  Flt too_long{1, full, std::uint16_t{4096}, {}};
  struct Case {
    const char* what;
    Bytes block;
    bool usable;
  } cases[] = {
      {"good", block_with(Flt{1, regions, {}, {}}.bytes()), true},
      {"largest that fits the block", block_with(Flt{1, full, {}, {}}.bytes()), true},
      {"version 2", block_with(Flt{2, regions, {}, {}}.bytes()), false},
      {"length 0", block_with(Flt{1, {}, {}, {}}.bytes()), false},
      {"length 0xffff (erased flash)", Bytes(ZV_FLT_BLOCK_SIZE, 0xFF), false},
      {"wrong checksum", block_with(Flt{1, regions, {}, std::uint16_t{0x1234}}.bytes()), false},
      {"entries past the block", block_with(too_long.bytes()), false},
      {"block shorter than the header", Bytes{1, 0, 16}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(fc::usable_flt_header(c.block).has_value(), c.usable) << c.what;

  auto e = entries_of(cases[0].block);
  ASSERT_EQ(e.size(), 2u);
  // The low byte is the region code 0x01 and the bits above it carry the attributes, here the
  // read-only flag. Code that compares an entry's code with a region number has to mask it first.
  EXPECT_EQ(e[1].code, 0x10001u);
  EXPECT_EQ(e[1].start, 0x80000u);
  // The end is the last byte of the region, not the one after it: 0x80000 + 0x40000 - 1.
  EXPECT_EQ(e[1].end, 0xbffffu);
  EXPECT_EQ(entries_of(cases[1].block).size(), 255u);
}

// A length that ends inside an entry is no reason to refuse the table: the
// sum covers the words the length names, and the whole entries are used.
TEST(FlashLayoutTable, ALengthEndingInsideAnEntryKeepsItsWholeEntries) {
  const std::vector<FltRegion> regions = {FltRegion::region(0x07, 0, 0x40000),
                                          FltRegion::region(0x01, 0x80000, 0x40000)};
  // Both lengths cover one 16-byte entry and part of the second. 24 stops on a word boundary,
  // while 21 is odd and stops inside a 16-bit word.
  for (std::uint16_t length : {std::uint16_t{24}, std::uint16_t{21}}) {
    SCOPED_TRACE(length);
    // The checksum starts as 0 so that it adds nothing to the sum taken below. That sum runs over
    // the header and the named length, not over all entries in the block, so it has to be worked
    // out here instead of by the builder.
    Bytes block = block_with(Flt{1, regions, length, std::uint16_t{0}}.bytes());
    const std::size_t summed = sizeof(zv_flt_header) + length;
    const std::uint16_t sum = fc::word_sum16(std::span<const std::uint8_t>(block).first(summed));
    // The seal is the value that brings the 16-bit sum back to 0. With a sum of 0x1234 it is
    // 0xEDCC, since the two add up to 0x10000 and the carry is cut off.
    const auto seal = static_cast<std::uint16_t>(0u - sum);
    // Bytes 4 and 5 of the header hold the checksum, low byte first.
    block[4] = static_cast<std::uint8_t>(seal & 0xff);
    block[5] = static_cast<std::uint8_t>(seal >> 8);
    auto h = fc::usable_flt_header(block);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->length, length);
    auto e = entries_of(block);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].code, 0x07u);
  }
}

// Three outcomes are pinned by device id: a table in flash with the 25xx table to fall back on, a
// table in flash without that fallback, and no table in flash. In the last case the address is 0
// and means nothing, so callers must look at from_flash first.
TEST(FlashLayoutTable, ChipFamiliesFindTheirTableWhereTheyKeepIt) {
  struct Case {
    std::uint16_t device;
    bool from_flash;
    std::uint64_t addr;
    bool fallback;
  } cases[] = {
      {0x2532, true, 0x141000, true}, {0x2533, true, 0x141000, true}, {0x8001, true, 0x361000, false},
      {0x2031, true, 0x3f1000, false}, {0x2071, true, 0x3f1000, false}, {0x2271, true, 0x3f1000, false},
      {0x2261, true, 0x3f1000, false}, {0x0101, true, 0x3f1000, false}, {0x8021, true, 0x3f1000, false},
      {0x8031, true, 0x3f1000, false}, {0x8044, true, 0x3f1000, false}, {0x2432, false, 0, false},
      {0x2422, false, 0, false}, {0x5432, false, 0, false}, {0x8432, false, 0, false},
  };
  for (const Case& c : cases) {
    fc::LayoutSource s = fc::layout_source(c.device);
    EXPECT_EQ(s.from_flash, c.from_flash) << std::hex << c.device;
    EXPECT_EQ(s.flt_addr, c.addr) << std::hex << c.device;
    EXPECT_EQ(s.fallback_25xx, c.fallback) << std::hex << c.device;
  }
}

TEST(FlashLayoutTable, LookupsTakeTheFirstEntryOfACodeAndItsAttributes) {
  Bytes block = block_with(Flt{1,
                               {FltRegion::region(0x15, 0x120200, 0x200),
                                FltRegion{0x16, 0, 0, 0x120400, 0x1205ff},  // empty first entry
                                FltRegion::region(0x16, 0x120400, 0x200),
                                FltRegion::region(0x01, 0x80000, 0x40000, kFltReadOnly),
                                FltRegion::region(0x02, 0xc0000, 0x40000, kFltResetAfterWrite),
                                FltRegion::region(0x03, 0x100000, 0x1000, kFltResetAfterWriteAlt),
                                FltRegion::region(0x03, 0x101000, 0x1000, kFltReadOnly)},
                               {},
                               {}}
                               .bytes());
  auto flt = entries_of(block);
  ASSERT_EQ(flt.size(), 7u);
  // Both outputs start at a value no lookup below returns, so an output that was not written would
  // show.
  std::uint64_t start = 1, size = 1;
  EXPECT_EQ(fc::map_region(flt, 0x15, start, size), 0u);
  EXPECT_EQ(start, 0x120200u);
  EXPECT_EQ(size, 0x200u);
  EXPECT_EQ(fc::map_region(flt, 0x16, start, size), 1u) << "a first entry of size 0 hides the later one";
  // The previous lookup left 0x120200 and 0x200 in these variables, so the zeros prove that the
  // failing call overwrote them. A caller cannot keep a default in the outputs across a miss.
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(fc::map_region(flt, 0x99, start, size), 1u);
  // 0x115 has the low byte 0x15, which is in the table. The miss shows that the request is
  // compared unmasked, although the code of the entry is reduced to its low byte.
  EXPECT_EQ(fc::map_region(flt, 0x115, start, size), 1u) << "codes above 0xff never match";
  EXPECT_EQ(fc::map_region({}, 0x15, start, size), 1u) << "no table";

  // Both functions answer 0 for yes and 1 for no. Region 0x01 is read-only and gives 0, 1; region
  // 0x02 wants a reset and gives 1, 0. A region without flags (0x15) and one missing from the
  // table (0x99) answer alike, so presence has to be checked with map_region. The entries of 0x03
  // carry the alternate reset flag and the read-only flag, and it answers 0 to both.
  struct Case {
    std::uint32_t region;
    std::uint32_t readonly;
    std::uint32_t reset;
  } cases[] = {{0x01, 0, 1}, {0x02, 1, 0}, {0x03, 0, 0}, {0x15, 1, 1}, {0x10001, 1, 1}, {0x99, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(fc::is_readonly_region(flt, c.region), c.readonly) << std::hex << c.region;
    EXPECT_EQ(fc::is_region_reset_needed(flt, c.region), c.reset) << std::hex << c.region;
  }
}

TEST(FlashLayoutTable, BuiltInTablesHoldTheirRegions) {
  std::span<const zv_flash_region> t25(zv_25xx_layout), t24(zv_2422_layout);
  // At 16 bytes an entry these sizes mean 18 and 7 entries, so adding or losing a row fails here
  // even if the lookups below still pass.
  EXPECT_EQ(sizeof zv_25xx_layout, 288u);
  EXPECT_EQ(sizeof zv_2422_layout, 112u);
  struct Case {
    std::span<const zv_flash_region> table;
    std::uint32_t region;
    std::uint64_t start, size;
  } cases[] = {
      {t25, SDM_OPT_ROM_REGION_NVRAM_0, 0x120200, 0x200}, {t25, SDM_OPT_ROM_REGION_ALL, 0, 0x200000},
      {t25, SDM_OPT_ROM_REGION_FW, 0x80000, 0x40000},     {t25, SDM_OPT_ROM_REGION_NPIV_CONFIG_1, 0x174000, 0x4000},
      {t25, SDM_OPT_ROM_REGION_SERDES, 0x148000, 0x8000}, {t24, SDM_OPT_ROM_REGION_FW, 0x80000, 0x80000},
      {t24, SDM_OPT_ROM_REGION_HP_QOS_1, 0x48000, 0x8000}, {t24, SDM_OPT_ROM_REGION_ALL, 0, 0x100000},
  };
  for (const Case& c : cases) {
    std::uint64_t start = 0, size = 0;
    ASSERT_EQ(fc::map_region(c.table, c.region, start, size), 0u) << c.region;
    EXPECT_EQ(start, c.start) << c.region;
    EXPECT_EQ(size, c.size) << c.region;
  }
  // Walks the 25xx table only. The end must agree with start and size, as in 0x120200 + 0x200 - 1
  // = 0x1203ff for NVRAM 0.
  for (const zv_flash_region& r : t25) {
    EXPECT_EQ(r.end, r.start + r.size - 1);
    EXPECT_EQ(r.code & ~0xffu, 0u) << "built-in entries carry no attributes";
  }
}

// The start is rounded down to a block boundary and the end is rounded up. A write of 0x200 at
// 0x11FF00 ends at 0x120100 and touches two 64 KiB blocks, so the window runs from 0x110000 to
// 0x130000. The aligned flag is true when the request already was its own window. Block sizes of 0
// and 0x3000, which is not a power of two, are refused. Of the last two rows, the first overflows
// when size is added to start; in the second that sum still fits, but rounding it up to 0x1000
// passes the top of 64 bits.
TEST(FlashWriteWindow, AWriteIsWidenedToWholeBlocks) {
  struct Case {
    std::uint64_t start, size;
    std::uint32_t block;
    bool ok;
    std::uint64_t wstart, wsize;
    bool aligned;
  } cases[] = {
      {0x120200, 0x200, 0x10000, true, 0x120000, 0x10000, false},
      {0x120000, 0x10000, 0x10000, true, 0x120000, 0x10000, true},
      {0x11FF00, 0x200, 0x10000, true, 0x110000, 0x20000, false},
      {0x1000, 0x1000, 0x1000, true, 0x1000, 0x1000, true},
      {0x1000, 0x200, 0, false, 0, 0, false},
      {0x1000, 0x200, 0x3000, false, 0, 0, false},
      {~0ULL - 0x10, 0x20, 0x1000, false, 0, 0, false},
      {~0ULL - 0x100, 0x10, 0x1000, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    fc::BlockWindow w;
    ASSERT_EQ(fc::block_window(c.start, c.size, c.block, w), c.ok) << std::hex << c.start;
    // A refused request promises nothing about the window, so its fields are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(w.start, c.wstart) << std::hex << c.start;
    EXPECT_EQ(w.size, c.wsize) << std::hex << c.start;
    EXPECT_EQ(w.aligned, c.aligned) << std::hex << c.start;
  }
}

// Returns the version text, or "(none)" for a nonzero code, which also goes to rc if given. The
// buffer is filled with x beforehand, so the end of the text comes from the zero the library wrote
// and not from one that was there already.
std::string bootcode(const Bytes& chain, std::uint8_t type, std::uint32_t size = 32, std::uint32_t* rc = nullptr) {
  char text[64];
  std::memset(text, 'x', sizeof text);
  std::uint32_t r = fc::bootcode_version(chain, type, text, size);
  if (rc != nullptr) *rc = r;
  return r == 0 ? std::string(text) : std::string("(none)");
}

// The version word holds the major number in its high byte and the minor in its low byte, both
// printed in decimal: 0x6405 is 100.05. The major is padded with a space to two places, so 0x0105
// becomes " 1.05", five characters plus the zero.
TEST(BootCodeChain, VersionsOfEachImageType) {
  Bytes chain = rom_chain({RomImage::of(kCodeBios, 0x0105, 2), RomImage::of(kCodeFcode, 0x0403),
                           RomImage::of(kCodeEfi, 0x6405, 3)});
  EXPECT_EQ(bootcode(chain, kCodeBios), " 1.05");
  EXPECT_EQ(bootcode(chain, kCodeFcode), " 4.03");
  EXPECT_EQ(bootcode(chain, kCodeEfi), "100.05");
  EXPECT_EQ(bootcode(chain, 2), "(none)");

  std::uint32_t rc = 0;
  EXPECT_EQ(bootcode(chain, kCodeBios, 5, &rc), "(none)") << "needs 6 bytes with its zero";
  EXPECT_EQ(rc, 1u);
  EXPECT_EQ(bootcode(chain, kCodeBios, 6), " 1.05");
  EXPECT_EQ(bootcode(chain, kCodeBios, 0, &rc), "(none)");

  char text[8];
  EXPECT_EQ(zvfcapi_get_bootcode_version(chain.data(), kCodeEfi, text, sizeof text), 0u) << "the exported form";
  EXPECT_STREQ(text, "100.05");
  EXPECT_EQ(zvfcapi_get_bootcode_version(nullptr, kCodeEfi, text, sizeof text), 1u);

  std::uint64_t next = 0;
  // Image sizes count in units of 512 bytes. The BIOS image takes two of them, so the FCode image
  // starts at 1024. The next value is a distance from the image found, not an offset in the chain:
  // 1024 + 512 = 1536 is where the EFI image begins.
  EXPECT_EQ(fc::find_image(chain, kCodeFcode, &next), std::optional<std::size_t>(1024));
  EXPECT_EQ(next, 512u);
  // A marker value, so that the check below can tell an output left alone from one set to 0.
  // Callers have to initialize next themselves.
  next = 7;
  EXPECT_EQ(fc::find_image(chain, kCodeEfi, &next), std::optional<std::size_t>(1536));
  EXPECT_EQ(next, 7u) << "the last image has no next one";
  // The exported form returns a pointer into the caller's buffer where fc::find_image returns an
  // offset, so the result lives no longer than that buffer.
  EXPECT_EQ(zvfcapi_find_image(chain.data(), kCodeEfi, nullptr), reinterpret_cast<zv_pci_rom_header*>(chain.data() + 1536));
}

TEST(BootCodeChain, MalformedChainsFindNothingAndStayInsideTheBuffer) {
  Bytes bios_efi = rom_chain({RomImage::of(kCodeBios, 0x0302), RomImage::of(kCodeEfi, 0x0601)});
  RomImage first_last = RomImage::of(kCodeEfi, 0x0601);
  // Marks an image as the last although another one follows. The walk has to obey the mark and not
  // reach the BIOS image behind it.
  first_last.last = true;
  Bytes ends_early = rom_chain({first_last, RomImage::of(kCodeBios, 0x0302)});
  // An image of length 0 would make the walk step by nothing and look at the same header forever,
  // so it has to end the search.
  Bytes zero_length = rom_chain({RomImage::of(kCodeBios, 0x0302, 0), RomImage::of(kCodeEfi, 0x0601)});
  // The second image starts at 512 and its PCIR structure at 0x40 within it. Keeping 20 bytes of
  // that structure tests that its whole extent is checked, not just its first byte.
  Bytes truncated(bios_efi.begin(), bios_efi.begin() + 512 + 0x40 + 20);  // inside its PCIR
  Bytes bad_pcir = bios_efi;
  bad_pcir[0x40] = 'X';
  Bytes pcir_outside = bios_efi;
  // Offset 0x18 of a ROM header is the 16-bit little-endian pointer to the PCIR structure. 0xFFF0
  // lies far beyond this chain of two 512-byte images.
  pcir_outside[0x18] = 0xF0, pcir_outside[0x19] = 0xFF;
  struct Case {
    const char* what;
    // A reference saves copying the chains. The temporary Bytes{} in the last row stays alive as
    // long as the array because Case is an aggregate initialized with braces; giving Case a
    // constructor would end that.
    const Bytes& chain;
    std::uint8_t type;
    bool found;
  } cases[] = {
      {"no FCode in BIOS, EFI", bios_efi, kCodeFcode, false},
      {"EFI after BIOS", bios_efi, kCodeEfi, true},
      {"first image last, of another type", ends_early, kCodeBios, false},
      {"an image of length 0", zero_length, kCodeEfi, false},
      {"chain cut in the second header", truncated, kCodeEfi, false},
      {"no PCIR", bad_pcir, kCodeBios, false},
      {"PCIR offset beyond the buffer", pcir_outside, kCodeBios, false},
      {"empty buffer", Bytes{}, kCodeBios, false},
  };
  for (const Case& c : cases) EXPECT_EQ(fc::find_image(c.chain, c.type, nullptr).has_value(), c.found) << c.what;
}

// fw_version_text returns 1 for success, the reverse of bootcode_version, which returns 0. The
// text starts as "untouched", so a call that claims success without writing is noticed. The size
// passed must not exceed the 64 bytes of the local buffer.
std::string fw_text(const Bytes& buf, std::uint32_t region, std::size_t size = 64, std::uint32_t* len = nullptr) {
  char text[64] = "untouched";
  std::uint32_t rc = fc::fw_version_text(buf, region, text, size, len);
  return rc == 1 ? std::string(text) : "(none)";
}

TEST(RiscFirmware, VersionTextsAndWhereTheImageIsLookedFor) {
  EXPECT_EQ(fw_text(RiscFirmware::of(8, 2, 0).bytes(), 1), " 8.02.00");
  EXPECT_EQ(fw_text(RiscFirmware::of(100, 2, 0).bytes(), 1), "100.02.00");
  std::uint32_t len = 0;
  fw_text(RiscFirmware::of(8, 2, 1).bytes(), 1, 64, &len);
  EXPECT_EQ(len, 9u) << "text length plus its zero";

  Bytes whole(ZV_FW_OFFSET_IN_FLASH, 0xFF);
  Bytes fw = RiscFirmware::of(9, 1, 3, 64, 32).bytes();
  whole.insert(whole.end(), fw.begin(), fw.end());
  EXPECT_EQ(fw_text(whole, SDM_OPT_ROM_REGION_ALL), " 9.01.03") << "region 255 starts 0x80000 in";
  EXPECT_EQ(fw_text(whole, 1), "(none)") << "other regions start at 0";
  EXPECT_EQ(fw_text(fw, SDM_OPT_ROM_REGION_ALL), "(none)") << "a buffer shorter than 0x80000";

  // Lengths that fit the whole buffer but not what is left after 0x80000.
  Bytes big = RiscFirmware::of(9, 1, 3, 0x20000 - 40, 32).bytes();
  // The two segments need 0x1FFF8 words, or 0x7FFE0 bytes. After the resize 0x7FFD8 bytes follow
  // offset 0x80000, 8 too few, although the buffer as a whole is almost 0x100000 bytes long. A
  // bounds check that forgets to take off the offset would accept this image.
  Bytes shifted(ZV_FW_OFFSET_IN_FLASH, 0);
  shifted.insert(shifted.end(), big.begin(), big.end());
  shifted.resize(ZV_FW_OFFSET_IN_FLASH + big.size() - 8);
  EXPECT_EQ(fw_text(shifted, SDM_OPT_ROM_REGION_ALL), "(none)");

  // Four ways to spoil a good image of 64 and 32 words. One bit is flipped in each segment, the
  // second of which starts at byte 256, so both checksums must be verified. Cutting 4 bytes leaves
  // the lengths one word too long, and the last copy gets a zero length word at byte 12.
  Bytes first_bad = fw, second_bad = fw, total_long = fw, zero_len = fw;
  first_bad[40] ^= 1;
  second_bad[64 * 4 + 40] ^= 1;
  total_long.resize(total_long.size() - 4);
  zero_len[12] = zero_len[13] = zero_len[14] = zero_len[15] = 0;
  for (const Bytes* b : {&first_bad, &second_bad, &total_long, &zero_len}) EXPECT_EQ(fw_text(*b, 1), "(none)");

  // " 9.01.03" has 8 characters and needs 9 bytes with its zero, so a size of 8 is one short.
  EXPECT_EQ(fw_text(fw, 1, 8), "(none)") << "a text that does not fit is not written";
  // The numbers are printed as signed, so 0x80000000 gives the longest text, 11 characters. Three
  // of them, two dots and the zero make 36 bytes.
  Bytes widest = RiscFirmware::of(0x80000000, 0x80000000, 0x80000000).bytes();
  char text[ZV_FW_VERSION_TEXT_SIZE];
  std::uint32_t ret = 0;
  ASSERT_EQ(zvfcapi_get_24xx_fw_version(reinterpret_cast<std::uint32_t*>(widest.data()),
                                        static_cast<std::uint32_t>(widest.size() / 4), text, &ret, 1),
            1u);
  EXPECT_STREQ(text, "-2147483648.-2147483648.-2147483648");
  EXPECT_EQ(ret, ZV_FW_VERSION_TEXT_SIZE) << "the widest text fills the documented buffer exactly";
  // The exported functions count the buffer in 32-bit words, hence the divisions by 4. The pointer
  // returned lies 0x20000 words into the caller's buffer.
  EXPECT_EQ(zvfcapi_find_24xx_fw(reinterpret_cast<std::uint32_t*>(whole.data()),
                                 static_cast<std::uint32_t>(whole.size() / 4), SDM_OPT_ROM_REGION_ALL),
            reinterpret_cast<std::uint32_t*>(whole.data()) + ZV_FW_OFFSET_IN_FLASH / 4);
}

// The sub-minor is wider than the byte it is returned in, so 0x0203 comes back as 3. A wrong
// signature or a buffer of 7 bytes gives false, and v must not be used then.
TEST(FirmwareHeader, TheVersionNeedsTheSignature) {
  std::uint8_t v[3] = {};
  FirmwareHeader bad_signature = FirmwareHeader::of(5, 4, 3);
  bad_signature.signature = 0x40400004;
  EXPECT_TRUE(fc::firmware_header_version(FirmwareHeader::of(5, 4, 0x0203).bytes(), v));
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v[1], 4);
  EXPECT_EQ(v[2], 3) << "the low byte of the sub-minor";
  EXPECT_FALSE(fc::firmware_header_version(bad_signature.bytes(), v));
  EXPECT_FALSE(fc::firmware_header_version(Bytes(7, 0), v));
}

TEST(ImageStatus, TheActiveSetGoesByValidityMaskAndGeneration) {
  auto rec = [](std::uint8_t mask, std::uint16_t gen) { return fc::check_image_status(ImageStatus::of(mask, gen).bytes()); };
  ImageStatus bad_sig = ImageStatus::of(1, 9);
  bad_sig.signature = 0xFACEFADF;
  ImageStatus bad_sum = ImageStatus::of(1, 9);
  bad_sum.checksum = 0;
  EXPECT_FALSE(fc::check_image_status(bad_sig.bytes()).signature_ok);
  EXPECT_TRUE(fc::check_image_status(bad_sum.bytes()).signature_ok);
  EXPECT_FALSE(fc::check_image_status(bad_sum.bytes()).checksum_ok);
  // Stands for a record that was never read: its checks are all at their defaults, so it cannot
  // win.
  const fc::ImageStatusCheck none{};
  // The current set is returned when neither record qualifies. In the rows where a record decides,
  // current is the opposite of the wanted answer, so simply returning current would fail them. A
  // generation counts only if the mask allows the set to be active: generation 9 with mask 0 loses
  // to generation 5 with mask 1.
  struct Case {
    const char* what;
    fc::ImageStatusCheck primary, secondary;
    std::uint8_t current, want;
  } cases[] = {
      {"primary newer", rec(1, 5), rec(1, 4), 1, 0},
      {"secondary newer", rec(1, 4), rec(1, 5), 0, 1},
      {"equal: the secondary", rec(1, 5), rec(1, 5), 0, 1},
      {"only the primary may be active", rec(1, 5), rec(0, 9), 1, 0},
      {"secondary signature bad", rec(1, 5), fc::check_image_status(bad_sig.bytes()), 1, 0},
      {"secondary checksum bad", rec(0, 5), fc::check_image_status(bad_sum.bytes()), 1, 1},
      {"neither: keep", none, rec(0, 1), 1, 1},
      {"primary unread, secondary active", none, rec(1, 1), 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(fc::choose_active_image(c.primary, c.secondary, c.current), c.want) << c.what;
}

TEST(ConvergedVersions, RunningVersionsComeFromTheirEntriesOnly) {
  // Builds an answer with two 24-byte entries, at offsets 8 and 32. Within an entry the region
  // code is at +0, the location at +4, the version length at +6 and the version itself at +8.
  // Numbers are stored low byte first. Location 1 marks the running version.
  auto answer = [](std::uint16_t r0, std::uint16_t loc0, std::uint16_t len0, std::uint16_t r1, std::uint16_t loc1) {
    Bytes b(80, 0);
    auto put16 = [&](std::size_t off, std::uint16_t v) { b[off] = v & 0xff, b[off + 1] = v >> 8; };
    put16(8, r0), put16(12, loc0), put16(14, len0);
    b[16] = 1, b[17] = 2, b[18] = 3, b[19] = 4;
    put16(32, r1), put16(36, loc1), put16(38, 3);
    b[40] = 7, b[41] = 8, b[42] = 9;
    return b;
  };
  // Bit 0 of the result reports the MPI version and bit 1 the EDC version. The fourth MPI byte
  // shows how much was copied: it stays 0 for a length of 3 and is 4 when 200 is cut to the 8
  // bytes of the output. With the entries swapped nothing is taken, so position and code must both
  // match.
  struct Case {
    const char* what;
    Bytes answer;
    std::uint32_t bits;
    std::uint8_t mpi0, mpi3;
  } cases[] = {
      {"both running", answer(0x40, 1, 3, 0x45, 1), 0x03, 1, 0},
      {"a longer version is cut to 8", answer(0x40, 1, 200, 0x45, 1), 0x03, 1, 4},
      {"flash copies are not running ones", answer(0x40, 0, 3, 0x45, 0), 0x00, 0, 0},
      {"entries swapped", answer(0x45, 1, 3, 0x40, 1), 0x00, 0, 0},
      {"empty version", answer(0x40, 1, 0, 0x45, 1), 0x02, 0, 0},
      {"short answer", Bytes(20, 0), 0x00, 0, 0},
  };
  for (const Case& c : cases) {
    // Fresh zeros for each case, so an expected 0 means that nothing was copied there.
    std::uint8_t mpi[8] = {}, edc[8] = {};
    EXPECT_EQ(fc::take_running_versions(c.answer, mpi, edc), c.bits) << c.what;
    EXPECT_EQ(mpi[0], c.mpi0) << c.what;
    EXPECT_EQ(mpi[3], c.mpi3) << c.what;
  }
}

// The reversal is done in place and is not tied to word sizes: for 3 bytes the outer two trade
// places and the middle one stays. Sizes 0 and 1 change nothing, and the bytes after the given
// size must keep their values.
TEST(ByteOrder, ChangingEndiannessReversesExactlyTheGivenBytes) {
  struct Case {
    std::uint32_t size;
    Bytes want;  // of the eight bytes 1..8
  } cases[] = {
      {0, {1, 2, 3, 4, 5, 6, 7, 8}}, {1, {1, 2, 3, 4, 5, 6, 7, 8}}, {2, {2, 1, 3, 4, 5, 6, 7, 8}},
      {3, {3, 2, 1, 4, 5, 6, 7, 8}}, {4, {4, 3, 2, 1, 5, 6, 7, 8}}, {7, {7, 6, 5, 4, 3, 2, 1, 8}},
      {8, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    Bytes b{1, 2, 3, 4, 5, 6, 7, 8};
    zvfcapi_chg_endian(b.data(), c.size);
    EXPECT_EQ(b, c.want) << "size " << c.size;
  }
  zvfcapi_chg_endian(nullptr, 8);  // nothing to do, and no fault
}

}  // namespace
