// The same generated images through the main library's checks and through
// the flash-update library's: they must differ exactly where the two
// libraries' rules differ (table versions, sums, the locator's case) and
// agree everywhere else. A rule copied from the wrong library shows here.
#include <gtest/gtest.h>

#include <cstring>

#include "flashupdate/zvfu_lib.h"
#include "image_support.h"
#include "optrom/bootcheck.h"
#include "optrom/cardtype.h"
#include "optrom/components.h"
#include "optrom/pcichain.h"
#include "zvsim/flash_files.h"

namespace {

using namespace optromtest;
namespace fx = zvsim::fixtures;

std::uint32_t size_of(const Image& b) { return static_cast<std::uint32_t>(b.size()); }

fx::IltFile birch_file(std::uint16_t version = 1) {
  fx::FamilyFileOptions o;
  o.boot_second_code = fx::kCodeFcode;
  fx::IltFile f = fx::family_file(fx::ChipFamily::Birch, o);
  f.version = version;
  f.lists = {IltCardList::of(0, {IltCardEntry::of(kMaker, 0x8030, kSsvid, kSsdid)})};
  return f;
}

TEST(OptromVersusFlashUpdate, TableVersions) {
  // The main library understands 0 to 4, the flash-update library 1 and 2.
  for (std::uint16_t version = 0; version <= 5; ++version) {
    const Image b = birch_file(version).bytes();
    const bool main_ok = ValidateBirchILTImageHeader(kSsdid, kSsvid, b.data(), size_of(b), 0x58) == 0;
    const bool lib_ok = zv::fu::zvfuValidateILTImageHeader(0x8030, kSsdid, kSsvid, b) == ZVFU_STATUS_SUCCESS;
    EXPECT_EQ(main_ok, version <= 4) << "version " << version;
    EXPECT_EQ(lib_ok, version == 1 || version == 2) << "version " << version;
  }
}

TEST(OptromVersusFlashUpdate, Sums) {
  const std::uint8_t words[] = {1, 0, 2, 0, 3, 0, 4, 0};
  EXPECT_EQ(HLPR_Sum16(words, 4), 0);
  EXPECT_NE(zv::fu::zvfuHLPR_Sum16(zv::fu::Bytes(words, sizeof words), 4), 0);
  EXPECT_EQ(HLPR_Sum32(words, 2), 0u);
  EXPECT_NE(zv::fu::zvfuHLPR_Sum32(zv::fu::Bytes(words, sizeof words), 2), 0u);

  // A boot loader whose words no longer sum to 0: only the flash-update
  // library refuses it.
  fx::IltFile f = birch_file();
  for (fx::IltComponent& c : f.components)
    if (c.region_type == 0x72) c.data[8] ^= 0x11;
  const Image b = f.bytes();
  const ILT_Region_t* r = nullptr;
  for (int i = 0; (r = ILT_Region_GetRegionByIndex(b.data(), size_of(b), i)) != nullptr; ++i)
    if (r->regionType == 0x72) break;
  ASSERT_NE(r, nullptr);
  MultibootVersions mv{};
  zv::fu::MultibootVersions lv{};
  EXPECT_EQ(ValidateBootloaderImageGeneric(b.data(), size_of(b), r, &mv), 1);
  EXPECT_EQ(zv::fu::zvfuValidateBootloaderImage(b, *r, &lv), 0);
}

TEST(OptromVersusFlashUpdate, Locators) {
  struct Row {
    const char* what;
    Image locator;
    int main, lib;
  };
  const Row rows[] = {
      {"exact signature and sum", fx::flt_locator(0x3F0000), 1, 1},
      {"lower case", fx::flt_locator(0x3F0000, "zflt"), 1, 0},
      {"a wrong checksum", fx::flt_locator(0x3F0000, "ZFLT", 0x4321), 1, 0},
      {"another signature", fx::flt_locator(0x3F0000, "ZFLX"), 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ValidateFLTLocator(r.locator.data(), size_of(r.locator)), r.main) << r.what;
    EXPECT_EQ(zv::fu::zvfuValidateFLTLocator(r.locator), r.lib) << r.what;
  }
}

TEST(OptromVersusFlashUpdate, AgreeElsewhere) {
  for (std::uint16_t a : {0x0000, 0x0001, 0x0006, 0x4000, 0x8000, 0x8003, 0xFFFF})
    for (std::uint16_t b : {0x0000, 0x0002, 0x0004, 0x4000, 0x8000, 0xFFFF})
      EXPECT_EQ(CardTypeComapre(a, b), zv::fu::zvfuCardTypeCompare(a, b)) << std::hex << a << " vs " << b;

  const Image b = birch_file().bytes();
  EXPECT_EQ(ILT_Header_CompareSignature(b.data(), size_of(b)), zv::fu::zvfuILT_Header_CompareSignature(b));
  char mine[16] = {}, theirs[16] = {};
  ILT_Header_GetImageVersion(b.data(), size_of(b), mine);
  zv::fu::zvfuILT_Header_GetImageVersion(b, theirs);
  EXPECT_STREQ(mine, theirs);

  // Every component of a Birch file: the same count and the same versions in
  // the 108 bytes the two records share, but for the FC boot code, which the
  // main library files as FC and the flash-update library as FCoE.
  MultibootVersions mv{};
  zv::fu::MultibootVersions lv{};
  const int mine_count = ValidateBirchImageComponents(b.data(), size_of(b), 0, 0, &mv, 0x58);
  const int lib_count = zv::fu::zvfuValidateImageComponents(0x8030, 0x58, b, 0, 0, &lv);
  EXPECT_EQ(mine_count, 10);
  EXPECT_EQ(mine_count, lib_count);
  EXPECT_EQ(mv.NewBiosVersionMajor, fx::kFileBiosRevision >> 8);
  EXPECT_EQ(mv.NewFCodeVersionMajor, fx::kFileEfiRevision >> 8);
  EXPECT_EQ(lv.NewBiosVersionMajor, 0);
  EXPECT_EQ(lv.NewFCodeVersionMajor, 0);
  mv.NewBiosVersionMajor = mv.NewBiosVersionMinor = mv.NewFCodeVersionMajor = mv.NewFCodeVersionMinor = 0;
  const auto* m = reinterpret_cast<const std::uint8_t*>(&mv);
  const auto* l = reinterpret_cast<const std::uint8_t*>(&lv);
  for (std::size_t i = 0; i < sizeof lv; ++i) EXPECT_EQ(m[i], l[i]) << "byte " << i << " of the versions";

  // Chain ends.
  fx::RomImage bios = fx::RomImage::of(fx::kCodeBios, 0x0102), pxe = fx::RomImage::of(2, 0x0203);
  fx::RomImage open = bios;
  open.last = false;
  fx::RomImage nopcir = pxe;
  nopcir.pcir = false;
  for (const Image& chain : {fx::rom_chain({bios}), fx::rom_chain({open, pxe}), fx::rom_chain({open, nopcir}),
                             fx::rom_chain({open, open})}) {
    const std::uint8_t* end = GetBootCodeEnd(chain.data(), size_of(chain));
    const auto lib_end = zv::fu::zvfuGetBootCodeEnd(chain);
    ASSERT_EQ(end != nullptr, lib_end.has_value());
    if (end != nullptr) EXPECT_EQ(static_cast<std::size_t>(end - chain.data()), *lib_end);
  }
}

}  // namespace
