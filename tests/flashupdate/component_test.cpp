// Component images of flash files: each kind checked against its region entry
// (good and bad, every file cut to its own size so a read past it is
// caught), boot-code versions filed by code type and protocol, the per-family
// checks and the counting of a card type's components.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "fake_flash.h"
#include "zv/maker.h"
#include "zvsim/flash_files.h"

using namespace zv::fu;

namespace {

namespace fx = zvsim::fixtures;
using fx::IltComponent;
using fx::IltFile;
using Image = fx::Bytes;

constexpr int kLog = zvfutest::kCardLog;
constexpr std::array<std::uint8_t, 3> kV{4, 5, 6};

// Every test starts with device 0x8022 registered to log under kLog. The line list is shared by
// the whole process, so it is cleared last: otherwise lines from an earlier test, or from the
// registration and lookup here, could satisfy a later logged() check.
class ComponentTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zvfutest::register_device(0x8022, kLog), 0);
    zvfuLookupDevice(0x8022);
    zvfutest::log_lines().clear();
  }
};

// A file holding one component, and its region entry.
struct OneComponent {
  // The checks take the whole file and find the component through the region entry, so the two
  // must come from the same build.
  Image file;
  ILT_Region_t region;
};

// Wraps one component in a complete flash file with a card list for 0x8022, then reads the entry
// back from the serialised bytes. The checks therefore see an entry as the parser gives it. If the
// lookup fails, region keeps its {} value and the test fails on its expected result.
OneComponent one(IltComponent c) {
  IltFile f;
  f.components = {std::move(c)};
  f.lists = {fx::IltCardList::of(0, {fx::IltCardEntry::of(zv::kMakerPciVendorId, 0x8022)})};
  OneComponent o{f.bytes(), {}};
  auto r = zvfuILT_Region_GetRegionByIndex(o.file, 0);
  if (r) o.region = *r;
  return o;
}

// The version goes into the region entry only; data already carries its own. Passing a version
// that differs from the one inside data is how the "other version" rows are made.
IltComponent comp(std::uint16_t type, Image data, std::array<std::uint8_t, 3> version = kV) {
  IltComponent c = IltComponent::of(type, std::move(data));
  c.version = version;
  return c;
}

// The entry claims one byte more than the data while the data itself stays whole, so a check that
// trusts the entry's size would read beyond the component.
IltComponent past_end(IltComponent c) {
  c.size = static_cast<std::uint32_t>(c.data.size() + 1);
  return c;
}

// Shortens the data and leaves c.size as it is. The cut lengths in the table below fall inside the
// image header, so a check has to compare sizes before it reads header fields.
IltComponent cut_to(IltComponent c, std::size_t n) {
  c.data.resize(n);
  return c;
}

using Check = std::function<int(Bytes, const ILT_Region_t&, MultibootVersions*)>;

// The RISC validator needs a fourth argument, so this binds it to fit Check. The lambda captures
// supported by value because it is called long after risc() has returned.
Check risc(std::uint32_t supported) {
  return [supported](Bytes b, const ILT_Region_t& r, MultibootVersions* v) {
    return zvfuValidateRiscFirmwareImage(b, r, v, supported);
  };
}

// Table test for the single-image validators, which give 1 for a good image and 0 for a bad one.
// Most bad rows differ from a good one in a single respect, so a failure points at the one rule
// that was not applied.
TEST_F(ComponentTest, EachKindAgainstItsRegionEntry) {
  const Image fw8 = fx::risc_firmware(4, 5, 6, 8);
  const Image edc = fx::EdcFirmware::of(kV).bytes();
  auto edc_le = fx::EdcFirmware::of(kV);
  edc_le.supported = 0x08000020;  // 0x20000008 stored little-endian
  auto edc_cookie = fx::EdcFirmware::of(kV);
  edc_cookie.cookie = 0x5555AAAA;
  const Image mpi = fx::MpiFirmware::of(kV).bytes();
  auto mpi_edc = fx::MpiFirmware::of(kV);
  // Sound MPI firmware apart from the supported word, which is the EDC one. The two kinds must not
  // be accepted in place of each other.
  mpi_edc.supported = 0x20000008;
  auto cfg = fx::MpiConfig::of(kV);
  auto cfg_other_tail = fx::MpiConfig::of(kV);
  cfg_other_tail.tail = 0x11;
  // A different tail and a length of 4096 must still validate, which shows that the bytes after
  // 1279 are left out of the checksum.
  cfg_other_tail.size = 4096;
  auto cfg_short = fx::MpiConfig::of(kV);
  cfg_short.size = 64;  // summed as if zeros followed
  auto cfg_sum = fx::MpiConfig::of(kV);
  cfg_sum.checksum = 0x12345678;
  auto cfg_cookie = fx::MpiConfig::of(kV);
  cfg_cookie.cookie = 0x5555BBBB;
  const Image boot = fx::trailer_section(fx::kBootloaderSignature, kV);
  const Image peg = fx::trailer_section(fx::kPegtuneSignature, kV);
  const Image crb = fx::trailer_section(fx::kCRBinitSignature, kV);
  Image crb_flipped = crb;
  // One bit changes and the signature stays intact, so the rejection has to come from the check
  // over the contents.
  crb_flipped[100] ^= 0x40;
  const Image fw = fx::converged_firmware(kV);
  Image fw_long = fw;
  // Bytes 12 and 13 hold the low 16 bits of the image's own length, low byte first. For a size of
  // 0x1000 the new length is 0x1004, stored as 0x04 and 0x10. The image then claims 4 bytes more
  // than its component has, although the region entry is correct.
  fw_long[12] = static_cast<std::uint8_t>(fw.size() + 4), fw_long[13] = static_cast<std::uint8_t>((fw.size() + 4) >> 8);
  Image fw_flipped = fw;
  // Needs the default firmware fixture to be longer than 2000 bytes; a shorter default would turn
  // this into a write outside the vector.
  fw_flipped[2000] ^= 1;

  // The component is held by value, so each row owns its bytes and past_end() or cut_to() on one
  // row cannot disturb another built from the same image.
  struct Case {
    const char* name;
    IltComponent component;
    Check check;
    bool valid;
  } cases[] = {
      {"RISC 8", comp(0x01, fw8), risc(8), true},
      {"RISC 32 as 8", comp(0x01, fx::risc_firmware(4, 5, 6, 32)), risc(8), false},
      {"RISC 32", comp(0x01, fx::risc_firmware(4, 5, 6, 32)), risc(32), true},
      {"RISC 16", comp(0xA4, fx::risc_firmware(4, 5, 6, 16)), risc(16), true},
      {"RISC other version", comp(0x01, fw8, {4, 5, 7}), risc(8), false},
      {"RISC past file end", past_end(comp(0x01, fw8)), risc(8), false},
      {"RISC shorter than header", cut_to(comp(0x01, fw8), 119), risc(8), false},
      {"EDC", comp(0x45, edc), zvfuValidateEdcFirmwareImage, true},
      {"EDC supported little-endian", comp(0x45, edc_le.bytes()), zvfuValidateEdcFirmwareImage, false},
      {"EDC cookie", comp(0x45, edc_cookie.bytes()), zvfuValidateEdcFirmwareImage, false},
      {"EDC other version", comp(0x45, edc, {4, 6, 6}), zvfuValidateEdcFirmwareImage, false},
      {"EDC shorter than header", cut_to(comp(0x45, edc), 35), zvfuValidateEdcFirmwareImage, false},
      {"MPI", comp(0x40, mpi), zvfuValidateMpiFirmwareImage, true},
      {"MPI with EDC supported", comp(0x40, mpi_edc.bytes()), zvfuValidateMpiFirmwareImage, false},
      {"MPI other version", comp(0x40, mpi, {3, 5, 6}), zvfuValidateMpiFirmwareImage, false},
      {"MPI past file end", past_end(comp(0x40, mpi)), zvfuValidateMpiFirmwareImage, false},
      {"MPI config", comp(0x41, cfg.bytes()), zvfuValidateMpiConfigParamImage, true},
      {"MPI config, other bytes after 1279", comp(0x41, cfg_other_tail.bytes()), zvfuValidateMpiConfigParamImage, true},
      // Only the cookie and the sum count: the entry's version is logged.
      {"MPI config, entry of another version", comp(0x41, cfg.bytes(), {9, 9, 9}), zvfuValidateMpiConfigParamImage,
       true},
      {"MPI config of 64 bytes", comp(0x41, cfg_short.bytes()), zvfuValidateMpiConfigParamImage, true},
      {"MPI config checksum", comp(0x41, cfg_sum.bytes()), zvfuValidateMpiConfigParamImage, false},
      {"MPI config cookie", comp(0x41, cfg_cookie.bytes()), zvfuValidateMpiConfigParamImage, false},
      {"MPI config shorter than header", cut_to(comp(0x41, cfg.bytes()), 31), zvfuValidateMpiConfigParamImage, false},
      {"boot loader", comp(0x72, boot), zvfuValidateBootloaderImage, true},
      {"boot loader with the PegTune signature", comp(0x72, peg), zvfuValidateBootloaderImage, false},
      {"PegTune", comp(0x73, peg), zvfuValidatePegtuneImage, true},
      {"CRBInit", comp(0x70, crb), zvfuValidateCRBinitImage, true},
      {"CRBInit as PegTune", comp(0x73, crb), zvfuValidatePegtuneImage, false},
      {"CRBInit flipped byte", comp(0x70, crb_flipped), zvfuValidateCRBinitImage, false},
      {"CRBInit past file end", past_end(comp(0x70, crb)), zvfuValidateCRBinitImage, false},
      {"CRBInit shorter than header", cut_to(comp(0x70, crb), 28), zvfuValidateCRBinitImage, false},
      {"firmware", comp(0x97, fw), zvfuValidateK7XFirmwareImage, true},
      {"firmware flipped byte", comp(0x97, fw_flipped), zvfuValidateK7XFirmwareImage, false},
      {"firmware length past its component", comp(0x97, fw_long), zvfuValidateK7XFirmwareImage, false},
      {"firmware past file end", past_end(comp(0x97, fw)), zvfuValidateK7XFirmwareImage, false},
      {"firmware shorter than header", cut_to(comp(0x97, fw), 31), zvfuValidateK7XFirmwareImage, false},
  };
  for (Case& c : cases) {
    // one() takes a copy, which leaves the row unchanged. The file and the entry live in o for as
    // long as the check reads them.
    const OneComponent o = one(c.component);
    MultibootVersions v{};
    // Compares with exactly 1 or 0, so a validator that began to return some other nonzero value
    // would be noticed.
    EXPECT_EQ(c.check(o.file, o.region, &v), c.valid ? 1 : 0) << c.name;
  }
}

// Each validator has to report the version in its own three fields and touch nothing else. The
// whole struct is compared, so a version written to another kind's fields fails the test even when
// the right fields are set too.
TEST_F(ComponentTest, VersionsGoToTheirKindsFields) {
  struct Case {
    const char* name;
    IltComponent component;
    Check check;
    std::size_t major_at;  // offset of the New...Major field; Minor and SubMinor follow
  } cases[] = {
      {"RISC", comp(0x01, fx::risc_firmware(4, 5, 6, 8)), risc(8), offsetof(MultibootVersions, NewRiscFwVersionMajor)},
      {"EDC", comp(0x45, fx::EdcFirmware::of(kV).bytes()), zvfuValidateEdcFirmwareImage,
       offsetof(MultibootVersions, NewEdcFwVersionMajor)},
      {"MPI", comp(0x40, fx::MpiFirmware::of(kV).bytes()), zvfuValidateMpiFirmwareImage,
       offsetof(MultibootVersions, NewMpiFwVersionMajor)},
      {"MPI config", comp(0x41, fx::MpiConfig::of(kV).bytes()), zvfuValidateMpiConfigParamImage,
       offsetof(MultibootVersions, NewMpiCfgVersionMajor)},
      {"boot loader", comp(0x72, fx::trailer_section(fx::kBootloaderSignature, kV)), zvfuValidateBootloaderImage,
       offsetof(MultibootVersions, NewBootlaoderVersionMajor)},
      {"CRBInit", comp(0x70, fx::trailer_section(fx::kCRBinitSignature, kV)), zvfuValidateCRBinitImage,
       offsetof(MultibootVersions, NewCRBinitVersionMajor)},
      {"PegTune", comp(0x73, fx::trailer_section(fx::kPegtuneSignature, kV)), zvfuValidatePegtuneImage,
       offsetof(MultibootVersions, NewPegtuneVersionMajor)},
      {"firmware", comp(0x97, fx::converged_firmware(kV)), zvfuValidateK7XFirmwareImage,
       offsetof(MultibootVersions, NewK7XFirmwareVersionMajor)},
  };
  for (Case& c : cases) {
    const OneComponent o = one(c.component);
    MultibootVersions v{};
    // A rejected image would make the field comparison meaningless, so the test stops here instead
    // of going on.
    ASSERT_EQ(c.check(o.file, o.region, &v), 1) << c.name;
    std::uint8_t want[sizeof v] = {};
    // Relies on Major, Minor and SubMinor being adjacent one-byte fields. With Major at offset n,
    // the expected bytes are 4 at n, 5 at n + 1 and 6 at n + 2, with zeros elsewhere to match the
    // zeroed v.
    want[c.major_at] = 4, want[c.major_at + 1] = 5, want[c.major_at + 2] = 6;
    EXPECT_EQ(std::memcmp(&v, want, sizeof v), 0) << c.name;
  }
}

// The buffer variant has no region entry to compare with: the bounds come from the buffer itself
// and the version is only logged.
TEST_F(ComponentTest, BareFirmwareBuffer) {
  const Image fw = fx::converged_firmware(kV, 256);
  EXPECT_EQ(zvfuValidateK7XFirmwareBuffer(fw), 1);
  // Checked before the bad buffers are tried, so the line can only come from the valid image.
  EXPECT_TRUE(zvfutest::logged(kLog, "Firmware Image version 4.5.6"));
  Image bad = fw;
  bad[0] = 0x02;  // the boot-loader signature
  EXPECT_EQ(zvfuValidateK7XFirmwareBuffer(bad), 0);
  // Half of the 256-byte image: the start is intact, but the rest of the firmware is absent.
  EXPECT_EQ(zvfuValidateK7XFirmwareBuffer(Image(fw.begin(), fw.begin() + 128)), 0);
}

// ---- Boot-code chains ------------------------------------------------------------

fx::RomImage image(std::uint8_t code, std::uint16_t revision, std::uint16_t device = 0x8022) {
  // The revision carries the major version in its high byte and the minor in its low byte, so
  // 0x0102 is reported as 1.2.
  fx::RomImage im = fx::RomImage::of(code, revision);
  im.vendor_id = zv::kMakerPciVendorId;
  im.device_id = device;
  return im;
}

// The type argument chooses the protocol's group of fields: 0 for NIC, 1 for FCoE, 2 for iSCSI and
// 4 for FC. The code type of each image then chooses the field within the group: 0 is BIOS, 1 is
// FCode and 3 is EFI. The same chain is thus filed differently per type: 0x0304 in an EFI image
// becomes 3.4 in NewNicEfi for type 0 and in NewFCoEEFI for type 1. Type 3 is refused with result
// 4 and sets no field.
TEST_F(ComponentTest, BootVersionsAreFiledByCodeTypeAndProtocol) {
  const Image bios_efi = fx::rom_chain({image(0, 0x0102), image(3, 0x0304)});
  const Image three = fx::rom_chain({image(0, 0x0102), image(1, 0x0506), image(3, 0x0304)});
  // Code type 2 is filed in the PXE fields like code type 0, so 0x0708 gives 7 and 8 there.
  const Image pxe = fx::rom_chain({image(2, 0x0708)});
  struct Case {
    const char* name;
    const Image* chain;
    std::uint32_t type;
    int result;
    std::vector<std::pair<std::size_t, std::uint8_t>> fields;  // New... fields set, all others 0
  } cases[] = {
      {"iSCSI BIOS+EFI",
       &bios_efi,
       2,
       0,
       {{offsetof(MultibootVersions, NewiSCSIBiosVersionMajor), 1},
        {offsetof(MultibootVersions, NewiSCSIBiosVersionMinor), 2},
        {offsetof(MultibootVersions, NewiSCSIEfiVersionMajor), 3},
        {offsetof(MultibootVersions, NewiSCSIEfiVersionMinor), 4}}},
      {"NIC three images",
       &three,
       0,
       0,
       {{offsetof(MultibootVersions, NewPxeBootVersionMajor), 1},
        {offsetof(MultibootVersions, NewPxeBootVersionMinor), 2},
        {offsetof(MultibootVersions, NewNicFCodeVersionMajor), 5},
        {offsetof(MultibootVersions, NewNicFCodeVersionMinor), 6},
        {offsetof(MultibootVersions, NewNicEfiVersionMajor), 3},
        {offsetof(MultibootVersions, NewNicEfiVersionMinor), 4}}},
      {"FCoE three images",
       &three,
       1,
       0,
       {{offsetof(MultibootVersions, NewFCoEBiosVersionMajor), 1},
        {offsetof(MultibootVersions, NewFCoEBiosVersionMinor), 2},
        {offsetof(MultibootVersions, NewFCoEFCodeVersionMajor), 5},
        {offsetof(MultibootVersions, NewFCoEFCodeVersionMinor), 6},
        {offsetof(MultibootVersions, NewFCoEEFIVersionMajor), 3},
        {offsetof(MultibootVersions, NewFCoEEFIVersionMinor), 4}}},
      {"FC BIOS+EFI",
       &bios_efi,
       4,
       0,
       {{offsetof(MultibootVersions, NewBiosVersionMajor), 1},
        {offsetof(MultibootVersions, NewBiosVersionMinor), 2},
        {offsetof(MultibootVersions, NewEFIVersionMajor), 3},
        {offsetof(MultibootVersions, NewEFIVersionMinor), 4}}},
      {"PXE as BIOS",
       &pxe,
       0,
       0,
       {{offsetof(MultibootVersions, NewPxeBootVersionMajor), 7},
        {offsetof(MultibootVersions, NewPxeBootVersionMinor), 8}}},
      {"type 3", &bios_efi, 3, 4, {}},
  };
  for (const Case& c : cases) {
    MultibootVersions v{};
    EXPECT_EQ(zvfuGetImageBootVersions(*c.chain, &v, c.type), c.result) << c.name;
    // Starts from zeros and sets only the listed bytes, so a version that lands in another
    // protocol's fields makes the comparison fail.
    std::uint8_t want[sizeof v] = {};
    for (auto [at, value] : c.fields) want[at] = value;
    EXPECT_EQ(std::memcmp(&v, want, sizeof v), 0) << c.name;
  }
}

// The walk tells two failures apart: 2 for an image it can read but not classify, and 3 for one it
// cannot read. The same v is reused throughout because only the results and log lines matter here.
TEST_F(ComponentTest, BrokenOrUnknownImagesEndTheVersionWalk) {
  // An image of code type 5 is readable but no boot code: unknown.
  Image unknown = fx::rom_chain({image(0, 0x0102), image(3, 0x0304)});
  // The first image is 512 bytes long, so the second starts at 512. Its PCI data structure is 0x40
  // further on and holds the code type at offset 20, which makes this byte 596.
  unknown[512 + 0x40 + 20] = 5;
  MultibootVersions v{};
  EXPECT_EQ(zvfuGetImageBootVersions(unknown, &v, 2), 2);
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuGetImageBootVersions: Unknown Image"));

  Image broken = fx::rom_chain({image(0, 0x0102), image(3, 0x0304)});
  broken[512 + 0x40] = 'X';  // no "PCIR"
  EXPECT_EQ(zvfuGetImageBootVersions(broken, &v, 2), 3);
  EXPECT_TRUE(zvfutest::logged(kLog, "GetHeaderAndData failed!"));

  // A chain that ends with the buffer before its last image, and one whose
  // image says length 0 without the last bit: both unreadable, both end.
  fx::RomImage open = image(0, 0x0102);
  // Without the last-image bit the walk must look for another image at the end of this one, where
  // the buffer has already stopped.
  open.last = false;
  EXPECT_EQ(zvfuGetImageBootVersions(fx::rom_chain({open}), &v, 2), 3);
  Image zero = fx::rom_chain({open});
  // Offset 16 of the PCI data structure is the low byte of the image length in 512-byte units. A
  // length of 0 would leave the walk on the same image forever, so it has to be treated as an
  // error.
  zero[0x40 + 16] = 0;
  EXPECT_EQ(zvfuGetImageBootVersions(zero, &v, 2), 3);

  // The iSCSI validator gives 0 for the code type 5 chain.
  const OneComponent o = one(comp(0x4F, unknown));
  EXPECT_EQ(zvfuValidateBirchiSCSIBootCode(o.file, o.region, 0x8022, &v), 0);
}

// The same chain goes through both NIC checks. Birch accepts it with or without something after
// the last image, while K7X also wants the locator there.
TEST_F(ComponentTest, K7XBootCodeNeedsItsLocatorAndBirchDoesNot) {
  const std::vector<fx::RomImage> images = {image(0, 0x0102, 0x8020), image(3, 0x0304, 0x8020)};
  const Image bare = fx::rom_chain(images);
  Image followed_by_zeros = bare;
  // Sixteen zero bytes make sure that K7X looks at what follows the chain and is not content with
  // finding enough bytes.
  followed_by_zeros.resize(bare.size() + 16, 0);
  const Image with_locator = fx::chain_with_locator(images);
  MultibootVersions v{};
  struct Case {
    const Image* chain;
    int k7x;
    int birch;
  } cases[] = {{&with_locator, 1, 1}, {&followed_by_zeros, 0, 1}, {&bare, 0, 1}};
  for (const Case& c : cases) {
    const OneComponent o = one(comp(0x2E, *c.chain));
    // The chain's size is printed on failure because the rows have no names; the three chains can
    // be told apart by it.
    EXPECT_EQ(zvfuValidateK7XNICBootCode(o.file, o.region, 0x8020, &v), c.k7x) << c.chain->size();
    EXPECT_EQ(zvfuValidateBirchNICBootCode(o.file, o.region, 0x8020, &v), c.birch) << c.chain->size();
  }
  // The chain is bounded by its component: the file goes on, the component
  // ends inside the last image.
  IltComponent shorter = comp(0x2E, with_locator);
  // The second image starts at 512, so the component ends 88 bytes into it. Its header is within
  // the component but its body is not, and the bytes that follow in the file must not be used to
  // complete it.
  shorter.size = 600;
  const OneComponent o = one(shorter);
  EXPECT_EQ(zvfuValidateBirchNICBootCode(o.file, o.region, 0x8020, &v), 0);
}

// For Birch, region 0x07 is filed in the FCoE fields, and the plain FC fields, which type 4 fills
// in the version walk above, must stay 0.
TEST_F(ComponentTest, BirchFcChainFillsTheFcoeFields) {
  const Image chain = fx::rom_chain({image(0, 0x0102, 0x2031), image(3, 0x0304, 0x2031)});
  const OneComponent o = one(comp(0x07, chain));
  MultibootVersions v{};
  // The family checks report success as 0 and failure as a negative code, unlike the single-image
  // validators, where 1 is success and 0 is failure.
  EXPECT_EQ(zvfuValidateBirchImages(o.region, o.file, &v), 0);
  EXPECT_EQ(v.NewFCoEBiosVersionMajor, 1);
  EXPECT_EQ(v.NewFCoEEFIVersionMinor, 4);
  EXPECT_EQ(v.NewBiosVersionMajor, 0);
  EXPECT_EQ(v.NewEFIVersionMinor, 0);
}

// ---- Family checks and counts -------------------------------------------------------

TEST_F(ComponentTest, RegionTypesOutsideAFamilysTable) {
  // The 0x5A filler is no valid image of any kind, so a result of 0 shows that the family checks
  // pass over region 0x71 without examining its contents.
  const OneComponent board = one(comp(0x71, Image(64, 0x5A)));
  MultibootVersions v{};
  EXPECT_EQ(zvfuValidateK7XImages(board.region, board.file, &v), 0);
  EXPECT_FALSE(zvfutest::logged(kLog, "Unrecognized"));
  EXPECT_EQ(zvfuValidateCedarImages(board.region, board.file, &v), 0);
  EXPECT_FALSE(zvfutest::logged(kLog, "Unrecognized"));

  // Birch also accepts the region but logs a warning. This call comes after the two EXPECT_FALSE
  // checks because the log accumulates and its line would break them.
  EXPECT_EQ(zvfuValidateBirchImages(board.region, board.file, &v), 0);
  // logged() ignores the level, so the lines are searched by hand for the exact text at level 2.
  bool warned = false;
  for (const auto& l : zvfutest::log_lines())
    warned |= l.level == 2 && l.text == "ValidateBirchImages: Unrecognized Image Region Type... 0x71";
  EXPECT_TRUE(warned);

  // The same sound firmware in region 0x74 gives -2 from zvfuValidateImages but 0 from the K7X
  // check, which does not act on that region type.
  const OneComponent fw = one(comp(0x74, fx::converged_firmware(kV)));
  EXPECT_EQ(zvfuValidateImages(fw.region, fw.file, &v), -2);
  EXPECT_EQ(zvfuValidateK7XImages(fw.region, fw.file, &v), 0);
  IltFile ebbard;
  ebbard.components = {comp(0x74, fx::converged_firmware(kV))};
  // A failing component makes the whole call return -1 and not the component's own code; the log
  // line reports the failure.
  EXPECT_EQ(zvfuValidateImageComponents(0x8000, 0, ebbard.bytes(), 1, 0, &v), -1);
  EXPECT_TRUE(zvfutest::logged(kLog, "ValidateImageComponents: Validated failed with error"));
}

// Each component of a family file, cut to 16 bytes, fails with its code.
TEST_F(ComponentTest, FamilyChecksGiveEachComponentsCode) {
  // The code tells the caller which kind of component failed, not which region. Regions 0x07, 0x4F
  // and 0xA2 share -8, and 0x01, 0xA4 and 0x97 share -13.
  struct Case {
    fx::ChipFamily family;
    // The family checks take the region first and the file second, the reverse of Check, so the
    // two function types cannot be interchanged.
    int (*check)(const ILT_Region_t&, Bytes, MultibootVersions*);
    std::uint16_t region;
    int code;
  } cases[] = {
      {fx::ChipFamily::K7X, zvfuValidateK7XImages, 0x07, -8},
      {fx::ChipFamily::K7X, zvfuValidateK7XImages, 0x4F, -8},
      {fx::ChipFamily::K7X, zvfuValidateK7XImages, 0x2E, -5},
      {fx::ChipFamily::K7X, zvfuValidateK7XImages, 0x70, -12},
      {fx::ChipFamily::K7X, zvfuValidateK7XImages, 0x72, -10},
      {fx::ChipFamily::K7X, zvfuValidateK7XImages, 0x73, -11},
      {fx::ChipFamily::K7X, zvfuValidateK7XImages, 0x97, -13},
      {fx::ChipFamily::Birch, zvfuValidateBirchImages, 0x07, -8},
      {fx::ChipFamily::Birch, zvfuValidateBirchImages, 0x2E, -5},
      {fx::ChipFamily::Birch, zvfuValidateBirchImages, 0xA2, -8},
      {fx::ChipFamily::Birch, zvfuValidateBirchImages, 0x4F, -8},
      {fx::ChipFamily::Birch, zvfuValidateBirchImages, 0xA4, -13},
      {fx::ChipFamily::Birch, zvfuValidateBirchImages, 0x01, -13},
      {fx::ChipFamily::Birch, zvfuValidateBirchImages, 0x97, -13},
      {fx::ChipFamily::Cedar, zvfuValidateCedarImages, 0x2E, -5},
      {fx::ChipFamily::Cedar, zvfuValidateCedarImages, 0xA2, -8},
      {fx::ChipFamily::Cedar, zvfuValidateCedarImages, 0x4F, -8},
      {fx::ChipFamily::Cedar, zvfuValidateCedarImages, 0x72, -10},
      {fx::ChipFamily::Cedar, zvfuValidateCedarImages, 0x97, -13},
  };
  for (const Case& c : cases) {
    // Built anew for each row, since the loop body changes a component's size and the next row
    // needs a complete file.
    IltFile f = fx::family_file(c.family);
    const Image good = f.bytes();
    // The search has no end check: a row must name a region that its family file contains, or the
    // index runs past the vector.
    std::size_t index = 0;
    while (f.components[index].region_type != c.region) ++index;
    // Has to come after good has been serialised. Only the size changes, so the index found above
    // is right for both files.
    f.components[index].size = 16;
    const Image bad = f.bytes();
    MultibootVersions v{};
    const auto r_good = zvfuILT_Region_GetRegionByIndex(good, static_cast<int>(index));
    const auto r_bad = zvfuILT_Region_GetRegionByIndex(bad, static_cast<int>(index));
    // Both lookups must succeed before the entries are dereferenced below.
    ASSERT_TRUE(r_good && r_bad);
    // The unshortened component has to pass first; otherwise the negative code could come from
    // something other than the size.
    EXPECT_EQ(c.check(*r_good, good, &v), 0) << std::hex << c.region;
    EXPECT_EQ(c.check(*r_bad, bad, &v), c.code) << std::hex << c.region;
  }
}

// Runs a complete file of each family through counting and validation. Both give the number of
// components, and one v collects the versions of them all, which shows that later components do
// not wipe out earlier ones.
TEST_F(ComponentTest, WholeFamilyFilesFillEveryVersion) {
  struct Case {
    fx::ChipFamily family;
    std::uint32_t device;
    int components;
  } cases[] = {
      {fx::ChipFamily::K7X, 0x8022, 7}, {fx::ChipFamily::Birch, 0x8032, 10}, {fx::ChipFamily::Cedar, 0x8042, 9}};
  for (const Case& c : cases) {
    const Image file = fx::family_file(c.family).bytes();
    MultibootVersions v{};
    EXPECT_EQ(zvfuHowManyImagesForCardType(file, 0, 0x58), c.components);
    // Mind the argument order: counting takes the card type and then the chip revision, while
    // validation takes the chip third-from-last-minus-two, before the file, and the card type near
    // the end.
    EXPECT_EQ(zvfuValidateImageComponents(c.device, 0x58, file, c.components, 0, &v), c.components);
    EXPECT_EQ(v.NewMultibootVersionMajor, 5);
    EXPECT_EQ(v.NewMultibootVersionSubMinor, 7);
    EXPECT_EQ(v.NewK7XFirmwareVersionMajor, 4);
    EXPECT_EQ(v.NewCRBinitVersionMinor, 2);
    EXPECT_EQ(v.NewBootlaoderVersionMajor, 2);
    EXPECT_EQ(v.NewPegtuneVersionSubMinor, 5);
    EXPECT_EQ(v.NewiSCSIBiosVersionMajor, 3);
    EXPECT_EQ(v.NewiSCSIEfiVersionMinor, 0x20);
    EXPECT_EQ(v.NewPxeBootVersionMinor, 0x10);
    EXPECT_EQ(v.NewFCoEEFIVersionMajor, 4);
    // Of the three family files only Birch carries RISC firmware, so for the other two the field
    // must keep its initial 0.
    EXPECT_EQ(v.NewRiscFwVersionMajor, c.family == fx::ChipFamily::Birch ? 8 : 0);
    // Nothing on the card is the validation's.
    EXPECT_EQ(v.ExistingiSCSIBiosVersionMinor, 0);
  }
}

// A component is chosen when its card types and its chip revision both fit, and 0 in either fits
// everything. For card 1 on chip 0x58 that takes the first, second, fourth and last components: 4.
// The fifth is for chip 0x54 and the third for card type 2.
TEST_F(ComponentTest, CountingAndValidationChooseByCardTypeAndChip) {
  IltFile f;
  auto typed = [](std::uint16_t types, std::uint16_t chip) {
    // Region 0x71 has contents that the family check does not examine, so 32 zero bytes are enough
    // and the result depends on selection alone.
    IltComponent c = IltComponent::of(0x71, Image(32, 0));
    c.card_types = types;
    c.chip_revision = chip;
    return c;
  };
  f.components = {typed(0, 0), typed(1, 0), typed(2, 0), typed(0x8001, 0), typed(0, 0x54), typed(1, 0x58)};
  const Image file = f.bytes();
  MultibootVersions v{};
  struct Case {
    std::uint16_t card;
    std::uint16_t chip;
    int counted;
    int validated;
  } cases[] = {
      // A swap-bit card counts only components for every card, yet is
      // validated with bit 0 as well.
      {0x8001, 0x58, 1, 4}, {1, 0x58, 4, 4}, {2, 0x58, 2, 2}, {1, 0x54, 4, 4}, {3, 0x50, 4, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zvfuHowManyImagesForCardType(file, c.card, c.chip), c.counted) << c.card << "/" << c.chip;
    // The count argument is 0 here, yet the expected results are not, so it does not limit how
    // many components get validated.
    EXPECT_EQ(zvfuValidateImageComponents(0x8020, c.chip, file, 0, c.card, &v), c.validated) << c.card << "/" << c.chip;
  }
  // Another device family: failure.
  EXPECT_EQ(zvfuValidateImageComponents(0x1234, 0x58, file, 0, 1, &v), -1);
}

// An entry that cannot be read makes both calls return -1, not a count of the entries before it.
TEST_F(ComponentTest, AnEntryPastTheFileCountsAs255) {
  IltFile f;
  f.components = {IltComponent::of(0x71, Image(32, 0))};
  Image file = f.bytes();
  // Claim a second region entry, whose slot the buffer does not hold.
  file[10] = 3;
  // The cut keeps the header, which now promises more entries than fit in the 64 bytes. In the
  // uncut file, later bytes could be taken for the claimed entry.
  const Image cut(file.begin(), file.begin() + 64);
  MultibootVersions v{};
  EXPECT_EQ(zvfuHowManyImagesForCardType(cut, 0, 0), -1);
  EXPECT_EQ(zvfuValidateImageComponents(0x8020, 0, cut, 0, 0, &v), -1);
}

}  // namespace
