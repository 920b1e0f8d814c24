// Component checks per family, on whole family files of the simulator: what
// each loop counts and files, the code of each failing kind, the K7X
// revision rules and fixed section places, and the readers used elsewhere.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "image_support.h"
#include "optrom/cardtype.h"
#include "optrom/components.h"
#include "zvsim/flash_files.h"

namespace {

using namespace optromtest;
namespace fx = zvsim::fixtures;
using fx::ChipFamily;
using fx::FamilyFileOptions;

// Boot chains end with an FCode image: the EFI check belongs to the
// boot-image unit, still a stand-in that refuses.
FamilyFileOptions options(std::uint16_t chip_revision = 0x58) {
  FamilyFileOptions o;
  o.chip_revision = chip_revision;
  o.boot_second_code = fx::kCodeFcode;
  return o;
}

// With these sizes the boot loader, PegTune and CRBinit sections lie where the K7X loop reads
// them; with plain options() it answers -12. Their signatures stand 32 bytes before the section's
// end: 0x20000 - 0x20 = 0x1FFE0 for the boot loader, 0x4000 - 0x20 = 0x3FE0 for CRBinit.
FamilyFileOptions k7x_options(std::uint16_t chip_revision = 0x58) {
  FamilyFileOptions o = options(chip_revision);
  o.bootloader_size = o.pegtune_size = 0x20000;
  o.crbinit_size = 0x4000;
  return o;
}

std::uint32_t size_of(const Image& b) { return static_cast<std::uint32_t>(b.size()); }

// The Dorrit loop takes an identifier structure in place of a bare chip revision. Fields not set
// here stay zero.
sHbaIdentifiers dorrit_ids(std::uint16_t chip_rev = 0x58) {
  sHbaIdentifiers ids{};
  ids.deviceKXC = fx::kDorritDevice;
  ids.chipRev = chip_rev;
  return ids;
}

// The loop of a family over an image, chip revision 0x58, card type 0.
int run(ChipFamily family, const Image& b, MultibootVersions* v = nullptr, std::uint32_t chip_rev = 0x58) {
  MultibootVersions scratch{};
  // A caller that wants only the return code passes null, and the loop still gets a zeroed
  // structure to file versions into.
  if (v == nullptr) v = &scratch;
  const auto n = size_of(b);
  // The Ebbard loop takes no chip revision, so chip_rev has no effect for that family.
  switch (family) {
    case ChipFamily::Ebbard: return ValidateImageComponents(b.data(), n, 0, 0, v);
    case ChipFamily::K7X: return ValidateK7XImageComponents(b.data(), n, 0, 0, v, chip_rev);
    case ChipFamily::Birch: return ValidateBirchImageComponents(b.data(), n, 0, 0, v, chip_rev);
    case ChipFamily::Cedar: return ValidateCedarImageComponents(b.data(), n, 0, 0, v, chip_rev);
    case ChipFamily::Dorrit: return ValidateDorritImageComponents(b.data(), n, 0, 0, v, dorrit_ids(chip_rev));
  }
  // Reached only when family matches no case. No row of EveryFamilyFileValidates expects 0, so
  // such a family fails there.
  return 0;
}

// The loops answer the number of accepted components on success and a negative code on failure, so
// one exact count shows both that nothing was refused and that nothing was left out.
TEST(OptromComponents, EveryFamilyFileValidates) {
  struct Row {
    ChipFamily family;
    FamilyFileOptions o;
    int count;
  } rows[] = {
      {ChipFamily::Ebbard, options(), 6}, {ChipFamily::K7X, k7x_options(), 7}, {ChipFamily::Birch, options(), 10},
      {ChipFamily::Cedar, options(), 9},  {ChipFamily::Dorrit, options(), 7},
  };
  // A fresh v for each row keeps versions filed by one family's loop from satisfying the checks of
  // the next. The family is printed as a number when a row fails.
  for (const Row& r : rows) {
    const Image b = fx::family_file(r.family, r.o).bytes();
    MultibootVersions v{};
    EXPECT_EQ(run(r.family, b, &v), r.count) << static_cast<int>(r.family);
    EXPECT_EQ(v.NewMultibootVersionMajor, fx::kFileImageVersion[0]);
    EXPECT_EQ(v.NewMultibootVersionSubMinor, fx::kFileImageVersion[2]);
  }
}

TEST(OptromComponents, VersionsFiledPerFamily) {
  MultibootVersions v{};
  // An assertion, because the versions below mean little once the loop has stopped on a component.
  ASSERT_EQ(run(ChipFamily::Ebbard, fx::family_file(ChipFamily::Ebbard, options()).bytes(), &v), 6);
  EXPECT_EQ(v.NewEdcFwVersionMajor, fx::kFileEdcVersion[0]);
  EXPECT_EQ(v.NewEdcFwVersionSubMinor, fx::kFileEdcVersion[2]);
  EXPECT_EQ(v.NewMpiFwVersionMinor, fx::kFileMpiVersion[1]);
  EXPECT_EQ(v.NewMpiCfgVersionMajor, fx::kFileMpiCfgVersion[0]);
  EXPECT_EQ(v.NewMpiCfgVersionSubMinor, fx::kFileMpiCfgVersion[2]);
  EXPECT_EQ(v.NewRiscFwVersionMinor, fx::kFileRiscVersion[1]);
  // A boot image's revision holds the major version in its high byte: 0x0310 would give major 3.
  EXPECT_EQ(v.NewPxeBootVersionMajor, fx::kFileBiosRevision >> 8);
  EXPECT_EQ(v.NewFCodeVersionMajor, fx::kFileEfiRevision >> 8) << "the FCoE chain's FCode, filed as FC";

  // Cleared before each family, so that a version this loop does not file reads 0 and not the
  // value of the loop before.
  v = {};
  ASSERT_EQ(run(ChipFamily::K7X, fx::family_file(ChipFamily::K7X, k7x_options()).bytes(), &v), 7);
  EXPECT_EQ(v.NewBootlaoderVersionMajor, fx::kFileBootloaderVersion[0]);
  EXPECT_EQ(v.NewPegtuneVersionSubMinor, fx::kFilePegtuneVersion[2]);
  EXPECT_EQ(v.NewCRBinitVersionMinor, fx::kFileCrbVersion[1]);
  EXPECT_EQ(v.NewK7XFirmwareVersionMajor, fx::kFileFirmwareVersion[0]);
  EXPECT_EQ(v.NewImageBuildYear, 0) << "K7X files no build date";

  fx::IltFile birch = fx::family_file(ChipFamily::Birch, options());
  // Four different numbers, so a swap shows: the third is the build and the fourth the sub-minor,
  // not the order the field names might suggest.
  birch.ffv = {8, 1, 5, 9};
  birch.build_month = 12, birch.build_day = 24, birch.build_year = 2024;
  v = {};
  ASSERT_EQ(run(ChipFamily::Birch, birch.bytes(), &v), 10);
  EXPECT_EQ(v.NewFFVVersionMajor, 8);
  EXPECT_EQ(v.NewFFVVersionMinor, 1);
  EXPECT_EQ(v.NewFFVVersionBuild, 5) << "header byte 23";
  EXPECT_EQ(v.NewFFVVersionSubMinor, 9) << "header byte 24";
  EXPECT_EQ(v.NewImageBuildMonth, 12);
  EXPECT_EQ(v.NewImageBuildYear, 2024);
  EXPECT_EQ(v.NewBiosVersionMajor, fx::kFileBiosRevision >> 8) << "Birch FC boot code";

  v = {};
  ASSERT_EQ(run(ChipFamily::Cedar, fx::family_file(ChipFamily::Cedar, options()).bytes(), &v), 9);
  EXPECT_EQ(v.NewFCoEBiosVersionMajor, fx::kFileBiosRevision >> 8) << "Cedar FCoE boot code read as 0x8044";
  EXPECT_EQ(v.NewFFVVersionMajor, 0) << "Cedar files no FFV";
}

// Each row damages one kind of component in a file that otherwise validates. The code follows the
// kind, but the same region type can differ by family: a bad 0x07 gives -5 for Birch and -8 for
// Ebbard, K7X and Dorrit.
TEST(OptromComponents, EachFailingKindGivesItsCode) {
  struct Row {
    const char* what;
    ChipFamily family;
    FamilyFileOptions o;
    // May be empty: the row then fails through its options alone, as the K7X row with sections of
    // the default size does.
    std::function<void(fx::IltFile&)> change;
    // 0 is no return code here; it means the change must leave the result of the untouched file as
    // it was.
    int expected;
  };
  // Inverts one byte in the body of each component of the type. The default offset 1 hits the
  // second byte of a boot chain's 55 AA signature; 1024 - 32 hits the signature in the trailer of
  // a 1024-byte section. The inner lambda captures by value because it outlives these parameters.
  auto corrupt = [](std::uint16_t type, std::size_t at = 1) {
    return [type, at](fx::IltFile& f) {
      for (fx::IltComponent& c : f.components)
        if (c.region_type == type) c.data[at] ^= 0xFF;
    };
  };
  // Changes only the version in the table entry, not the body, so a row fails because the two no
  // longer agree.
  auto version = [](std::uint16_t type) {
    return [type](fx::IltFile& f) {
      for (fx::IltComponent& c : f.components)
        if (c.region_type == type) c.version[0] ^= 1;
    };
  };
  // Declares 1 MiB more than the body holds, while the bytes in the file stay as they are. The
  // region then ends past the image.
  auto past_end = [](std::uint16_t type) {
    return [type](fx::IltFile& f) {
      for (fx::IltComponent& c : f.components)
        if (c.region_type == type) c.size = static_cast<std::uint32_t>(c.data.size() + 0x100000);
    };
  };
  const Row rows[] = {
      {"Ebbard RISC firmware version", ChipFamily::Ebbard, options(), version(0x01), -9},
      {"Ebbard FCoE boot code", ChipFamily::Ebbard, options(), corrupt(0x07), -8},
      {"Ebbard NIC boot code", ChipFamily::Ebbard, options(), corrupt(0x2E), -5},
      {"Ebbard MPI firmware", ChipFamily::Ebbard, options(), version(0x40), -6},
      {"Ebbard MPI configuration cookie", ChipFamily::Ebbard, options(), corrupt(0x41, 0), -6},
      {"Ebbard MPI configuration checksum", ChipFamily::Ebbard, options(), corrupt(0x41, 200), -6},
      {"Ebbard EDC firmware", ChipFamily::Ebbard, options(), version(0x45), -7},
      {"Ebbard EDC past the image", ChipFamily::Ebbard, options(), past_end(0x45), -7},
      {"K7X FCoE boot code", ChipFamily::K7X, k7x_options(), corrupt(0x07), -8},
      {"K7X iSCSI boot code", ChipFamily::K7X, k7x_options(), corrupt(0x4F), -8},
      {"K7X NIC boot code", ChipFamily::K7X, k7x_options(), corrupt(0x2E), -5},
      {"K7X sections at the library's own places", ChipFamily::K7X, options(), nullptr, -12},
      {"K7X firmware signature", ChipFamily::K7X, k7x_options(), corrupt(0x97, 0), -13},
      {"Birch FC boot code fails as NIC boot code", ChipFamily::Birch, options(), corrupt(0x07), -5},
      {"Birch FCoE boot code", ChipFamily::Birch, options(), corrupt(0xA2), -8},
      {"Birch FC firmware", ChipFamily::Birch, options(), version(0x01), -9},
      {"Birch FCoE firmware", ChipFamily::Birch, options(), version(0xA4), -9},
      {"Birch boot loader signature", ChipFamily::Birch, options(), corrupt(0x72, 1024 - 32), -10},
      {"Birch PegTune signature", ChipFamily::Birch, options(), corrupt(0x73, 1024 - 32), -11},
      {"Birch CRBinit signature", ChipFamily::Birch, options(), corrupt(0x70, 1024 - 32), -12},
      {"Birch NIC firmware signature", ChipFamily::Birch, options(), corrupt(0x97, 0), -13},
      {"Cedar NIC boot code", ChipFamily::Cedar, options(), corrupt(0x2E), -5},
      {"Dorrit FC firmware (supported 64)", ChipFamily::Dorrit, options(), version(0x01), -9},
      {"Dorrit FC boot code", ChipFamily::Dorrit, options(), corrupt(0x07), -8},
      // Their bodies are never read.
      {"Dorrit plain regions", ChipFamily::Dorrit, options(), past_end(0xD1), 0},
  };
  for (const Row& r : rows) {
    fx::IltFile f = fx::family_file(r.family, r.o);
    // Taken before the change, as the reference for rows whose expected value is 0.
    const int whole = run(r.family, f.bytes());
    if (r.change) r.change(f);
    const int got = run(r.family, f.bytes());
    if (r.expected == 0) EXPECT_EQ(got, whole) << r.what;
    else EXPECT_EQ(got, r.expected) << r.what;
  }
}

TEST(OptromComponents, SumsDoNotDecide) {
  // Signatures and versions right, words no longer summing to 0.
  fx::IltFile birch = fx::family_file(ChipFamily::Birch, options());
  // Byte 40 is clear of the trailer at 1024 - 32 = 992 and of the firmware signature at byte 0, so
  // only the sum changes. The count stays at the 10 of an undamaged Birch file.
  for (fx::IltComponent& c : birch.components)
    if (c.region_type == 0x72 || c.region_type == 0x97) c.data[40] ^= 0x5A;
  EXPECT_EQ(run(ChipFamily::Birch, birch.bytes()), 10);
}

TEST(OptromComponents, ChipRevisionRules) {
  // Birch: an entry for another revision is neither validated nor counted,
  // and the flow's count skips it as well.
  fx::IltFile birch = fx::family_file(ChipFamily::Birch, options());
  for (fx::IltComponent& c : birch.components)
    if (c.region_type == 0x97) {
      c.chip_revision = 0x59;
      // The broken signature would give -13 if the section were read. The result 9, one less than
      // the usual 10, proves that it is skipped.
      c.data[0] ^= 0xFF;
    }
  const Image bb = birch.bytes();
  EXPECT_EQ(run(ChipFamily::Birch, bb), 9);
  EXPECT_EQ(HowManyImagesForCardTypeGeneric(bb.data(), size_of(bb), 0, 0x58), 9);

  // K7X: a revision-bound section for another chip is taken unread; one for
  // this chip is read where the library looks for it.
  struct Row {
    const char* what;
    // entry_rev goes into the table entry, adapter_rev is the chip revision handed to the loop. An
    // unread section still counts, so those rows expect the full 7, unlike Birch.
    std::uint16_t type, entry_rev, adapter_rev;
    bool corrupt;
    int expected;
  } rows[] = {
      {"boot loader for an old revision, unread", 0x72, 0x40, 0x58, true, 7},
      {"boot loader for another revision, unread", 0x72, 0x59, 0x58, true, 7},
      {"boot loader for this revision, read", 0x72, 0x58, 0x58, true, -10},
      {"firmware for 0x58 on an adapter below 0x54, unread", 0x97, 0x58, 0x50, true, 7},
      {"firmware for any revision is always read", 0x97, 0, 0x50, true, -13},
  };
  // Revision 0x40 makes the section one that is taken unread on the 0x58 adapter that run()
  // assumes, and the size reaches 16 MiB past its body. Only the bounds check can then refuse it.
  auto place_beyond = [](fx::IltFile& f, std::uint16_t type) {
    for (fx::IltComponent& c : f.components)
      if (c.region_type == type) {
        c.chip_revision = 0x40;
        c.size = static_cast<std::uint32_t>(c.data.size() + 0x1000000);
      }
  };
  for (std::uint16_t type : {0x72, 0x97}) {
    fx::IltFile f = fx::family_file(ChipFamily::K7X, k7x_options());
    place_beyond(f, type);
    EXPECT_EQ(run(ChipFamily::K7X, f.bytes()), type == 0x72 ? -10 : -13)
        << "an unread section must still lie inside the image";
  }
  for (const Row& r : rows) {
    fx::IltFile f = fx::family_file(ChipFamily::K7X, k7x_options());
    for (fx::IltComponent& c : f.components)
      if (c.region_type == r.type) {
        c.chip_revision = r.entry_rev;
        // Hits the signature in either layout: at the start of the firmware, and 32 bytes before
        // the end of the 0x20000-byte boot loader.
        if (r.corrupt) c.data[r.type == 0x97 ? 0 : 0x1FFE0] ^= 0xFF;
      }
    EXPECT_EQ(run(ChipFamily::K7X, f.bytes(), nullptr, r.adapter_rev), r.expected) << r.what;
  }
}

TEST(OptromComponents, CardTypesAndLimits) {
  // Components of another card type are left out; the swap bit is ignored.
  fx::IltFile f = fx::family_file(ChipFamily::Ebbard, options());
  // Card type 4 leaves this component out and keeps the next one, whose 0x8004 counts as 4 once
  // the top bit is ignored. Card type 2 does the reverse, so both runs give 6 - 1 = 5.
  f.components[0].card_types = 0x0002;  // the NIC boot code
  f.components[1].card_types = 0x8004;  // the MPI configuration
  const Image b = f.bytes();
  MultibootVersions v{};
  EXPECT_EQ(ValidateImageComponents(b.data(), size_of(b), 0, 4, &v), 5);
  EXPECT_EQ(ValidateImageComponents(b.data(), size_of(b), 0, 2, &v), 5);
  EXPECT_EQ(HowManyImagesForCardType(b.data(), size_of(b), 4), 5) << "the flow's count agrees";

  // Cedar has no row for 0x07: such an entry is accepted unread.
  fx::IltFile cedar = fx::family_file(ChipFamily::Cedar, options());
  // 64 bytes of 0xEE are no boot chain, so the count of 9 + 1 = 10 shows that the body was not
  // looked at.
  cedar.components.push_back(fx::IltComponent::of(0x07, Image(64, 0xEE)));
  EXPECT_EQ(run(ChipFamily::Cedar, cedar.bytes()), 10);

  // An MPI configuration larger than the work area is refused.
  fx::IltFile big = fx::family_file(ChipFamily::Ebbard, options());
  // The limit is inclusive: 65536 + 1024 bytes are refused with -6, and exactly 65536 pass.
  // components[1] is the MPI configuration of the Ebbard file.
  fx::MpiConfig cfg = fx::MpiConfig::of(fx::kFileMpiCfgVersion);
  cfg.size = 65536 + 1024;
  big.components[1].data = cfg.bytes();
  EXPECT_EQ(run(ChipFamily::Ebbard, big.bytes()), -6);
  cfg.size = 65536;
  big.components[1].data = cfg.bytes();
  EXPECT_EQ(run(ChipFamily::Ebbard, big.bytes()), 6);

  // Entries beyond the buffer count as -1 and the loop goes on.
  const Image e = fx::family_file(ChipFamily::Dorrit, options()).bytes();
  EXPECT_EQ(run(ChipFamily::Dorrit, Image(e.begin(), e.begin() + 64)), -1);
  // Called directly because run() would replace the null versions pointer. No image at all gives
  // 0, not a negative code.
  EXPECT_EQ(ValidateDorritImageComponents(nullptr, 0, 0, 0, nullptr, dorrit_ids()), 0);
  // A count the 8-bit loop cannot walk.
  fx::IltFile many = fx::family_file(ChipFamily::Cedar, options());
  // Overrides only the entry count in the table; 300 is above the 255 an 8-bit index can reach.
  // The components themselves stay valid.
  many.entries = 300;
  EXPECT_EQ(run(ChipFamily::Cedar, many.bytes()), -1);
}

// These readers answer status codes, not counts: the CRBinit reader gives 0 or 22, the generic
// firmware check 28 for a match and 30 for a refusal.
TEST(OptromComponents, ReadersUsedElsewhere) {
  MultibootVersions v{};
  const Image crb = fx::trailer_section(fx::kCRBinitSignature, {7, 8, 9}, 0x4000);
  EXPECT_EQ(GetAdapterCRBinitVersion(crb.data(), size_of(crb), &v, 0), 0);
  // This reader files what the adapter holds under the Existing fields and must leave the New
  // ones, which the file loops fill, untouched.
  EXPECT_EQ(v.ExistingCRBinitVersionMajor, 7);
  EXPECT_EQ(v.ExistingCRBinitVersionSubMinor, 9);
  EXPECT_EQ(v.NewCRBinitVersionMajor, 0);
  Image wrong = crb;
  wrong[0x3FE0] ^= 1;
  EXPECT_EQ(GetAdapterCRBinitVersion(wrong.data(), size_of(wrong), &v, 0), 22);
  // The length ends exactly where the 32-byte trailer begins, so the signature is out of reach
  // although the buffer behind it is longer.
  EXPECT_EQ(GetAdapterCRBinitVersion(crb.data(), 0x3FE0, &v, 0), 22) << "a region image too short";

  Image fw = fx::risc_firmware(8, 2, 1, 32);
  // The check needs this name at byte 85, in this case, beside the supported value 32. The row cut
  // at 100 bytes still holds the whole name, in bytes 85 to 92, and is refused all the same
  // because the header runs on.
  std::memcpy(fw.data() + 85, "Firmware", 8);
  struct Row {
    const char* what;
    Image file;
    std::uint32_t supported;
    int expected;
  };
  Image lower = fw;
  std::memcpy(lower.data() + 85, "firmware", 8);
  const Row rows[] = {
      {"right supported value and name", fw, 32, 28},
      {"another supported value", fw, 16, 30},
      {"name in lower case", lower, 32, 30},
      {"cut inside the header", Image(fw.begin(), fw.begin() + 100), 32, 30},
  };
  // The versions pointer is null here, so the check must also work for callers that want only the
  // verdict.
  for (const Row& r : rows) EXPECT_EQ(ValidateRiscFirmwareGeneric(r.file.data(), size_of(r.file), nullptr, r.supported), r.expected) << r.what;
  EXPECT_EQ(ValidateRiscFirmwareGeneric(nullptr, 0, &v, 32), 30);
  v = {};
  EXPECT_EQ(ValidateRiscFirmwareGeneric(fw.data(), size_of(fw), &v, 32), 28);
  EXPECT_EQ(v.NewRiscFwVersionMajor, 8);

  const std::uint8_t be[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(HLPR_BEndian4(be), 0x12345678u);
  // Byte 2 counts from the low end starting at 0, that is bits 16 to 23: 0x78 is byte 0, 0x56 byte
  // 1 and 0x34 byte 2.
  EXPECT_EQ(HLPR_GetByte2(0x12345678u), 0x34);
}

}  // namespace
