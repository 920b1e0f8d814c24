// The main library's copy of the flash-update library reads boot-code
// versions with PCI device IDs as types, chosen by family; its validators
// pass fixed IDs. This executable links that copy.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_flash.h"
#include "zv/maker.h"
#include "zvsim/flash_files.h"

using namespace zv::fu;

namespace {

namespace fx = zvsim::fixtures;
using Image = fx::Bytes;

constexpr int kLog = zvfutest::kCardLog;

// Sets up logging as the tests here need it: the lookup makes kLog the current callback, and the
// list is emptied afterwards so that the setup leaves no lines in it.
class MainLibraryBootTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zvfutest::register_device(0x8021, kLog), 0);
    zvfuLookupDevice(0x8021);
    zvfutest::log_lines().clear();
  }
};

// The revision packs major and minor into its high and low byte, so 0x0102 reads back as version
// 1.2. The vendor and device IDs are set after the generator has filled in the rest.
fx::RomImage image(std::uint8_t code, std::uint16_t revision, std::uint16_t device) {
  fx::RomImage im = fx::RomImage::of(code, revision);
  im.vendor_id = zv::kMakerPciVendorId;
  im.device_id = device;
  return im;
}

struct OneComponent {
  Image file;
  ILT_Region_t region;
};

// The table is read back from the generated file, so the region holds the offsets of that file and
// the two must stay together. The entry is dereferenced unchecked, which holds as long as the file
// has its one component.
OneComponent one(std::uint16_t type, Image data) {
  fx::IltFile f;
  f.components = {fx::IltComponent::of(type, std::move(data))};
  OneComponent o{f.bytes(), {}};
  o.region = *zvfuILT_Region_GetRegionByIndex(o.file, 0);
  return o;
}

TEST_F(MainLibraryBootTest, ReadersTakeDeviceIdTypes) {
  // Every row reads this one chain, whose images all carry device ID 0x8020. Code 0 lands in the
  // BIOS fields and code 3 in the EFI fields, and the type argument alone picks the protocol,
  // whatever ID the images hold.
  const Image chain = fx::rom_chain({image(0, 0x0102, 0x8020), image(3, 0x0304, 0x8020)});
  using Reader = int (*)(Bytes, MultibootVersions*, std::uint32_t);
  struct Case {
    const char* name;
    Reader reader;
    std::uint32_t type;
    int result;
    std::size_t bios_major_at;  // where the BIOS major lands; 0: nowhere
  } cases[] = {
      {"K7X NIC", zvfuGetK7XImageBootVersions, 0x8020, 0, offsetof(MultibootVersions, NewPxeBootVersionMajor)},
      {"K7X FCoE", zvfuGetK7XImageBootVersions, 0x8021, 0, offsetof(MultibootVersions, NewFCoEBiosVersionMajor)},
      {"K7X iSCSI", zvfuGetK7XImageBootVersions, 0x8022, 0, offsetof(MultibootVersions, NewiSCSIBiosVersionMajor)},
      {"K7X partition", zvfuGetK7XImageBootVersions, 0x8023, 4, 0},
      {"K7X protocol number", zvfuGetK7XImageBootVersions, 2, 4, 0},
      {"Birch NIC", zvfuGetBirchImageBootVersions, 0x8030, 0, offsetof(MultibootVersions, NewPxeBootVersionMajor)},
      {"Cedar FCoE", zvfuGetBirchImageBootVersions, 0x8041, 0, offsetof(MultibootVersions, NewFCoEBiosVersionMajor)},
      {"Cedar iSCSI", zvfuGetBirchImageBootVersions, 0x8042, 0, offsetof(MultibootVersions, NewiSCSIBiosVersionMajor)},
      {"Birch FC", zvfuGetBirchImageBootVersions, 0x2031, 0, offsetof(MultibootVersions, NewBiosVersionMajor)},
      {"Birch RDMA", zvfuGetBirchImageBootVersions, 0x8033, 4, 0},
      {"Ebbard NIC", zvfuGetImageBootVersions, 0x8000, 0, offsetof(MultibootVersions, NewPxeBootVersionMajor)},
      {"Ebbard FCoE files as FC", zvfuGetImageBootVersions, 0x8001, 0,
       offsetof(MultibootVersions, NewBiosVersionMajor)},
      {"protocol number", zvfuGetImageBootVersions, 0, 4, 0},
  };
  for (const Case& c : cases) {
    MultibootVersions v{};
    EXPECT_EQ(c.reader(chain, &v, c.type), c.result) << c.name;
    std::uint8_t want[sizeof v] = {};
    if (c.bios_major_at != 0) {
      // The minor version directly follows the major one in the structure, so a single offset
      // serves both bytes.
      want[c.bios_major_at] = 1, want[c.bios_major_at + 1] = 2;
      // Each protocol's EFI fields sit 8 bytes past its BIOS ones, but for
      // NIC (PXE, FCode, EFI) and FC.
      const std::size_t efi = c.bios_major_at == offsetof(MultibootVersions, NewPxeBootVersionMajor)
                                  ? offsetof(MultibootVersions, NewNicEfiVersionMajor)
                              : c.bios_major_at == offsetof(MultibootVersions, NewBiosVersionMajor)
                                  ? offsetof(MultibootVersions, NewEFIVersionMajor)
                              : c.bios_major_at == offsetof(MultibootVersions, NewFCoEBiosVersionMajor)
                                  ? offsetof(MultibootVersions, NewFCoEEFIVersionMajor)
                                  : offsetof(MultibootVersions, NewiSCSIEfiVersionMajor);
      want[efi] = 3, want[efi + 1] = 4;
    }
    // Comparing the whole structure also catches a version written to a second protocol's fields,
    // or anything written by a call that returned 4.
    EXPECT_EQ(std::memcmp(&v, want, sizeof v), 0) << c.name;
  }
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuGetK7XImageBootVersions: Invalid BOOTCODE Type 8023"));
}

TEST_F(MainLibraryBootTest, EbbardReaderTakesNoPxe) {
  // Code 2 is the PXE image. The reader answers 2 for it, and the validator below turns the same
  // failure into -5.
  const Image pxe = fx::rom_chain({image(2, 0x0102, 0x8000)});
  MultibootVersions v{};
  EXPECT_EQ(zvfuGetImageBootVersions(pxe, &v, 0x8000), 2);
  const Image with_locator = fx::chain_with_locator({image(2, 0x0102, 0x8000)});
  const OneComponent o = one(0x2E, with_locator);
  EXPECT_EQ(zvfuValidateImages(o.region, o.file, &v), -5);
}

TEST_F(MainLibraryBootTest, ValidatorsPassTheirFamilysIds) {
  MultibootVersions v{};
  const OneComponent ebbard_fcoe =
      one(0x07, fx::chain_with_locator({image(0, 0x0102, 0x8001), image(3, 0x0304, 0x8001)}));
  EXPECT_EQ(zvfuValidateImages(ebbard_fcoe.region, ebbard_fcoe.file, &v), 0);
  EXPECT_EQ(v.NewBiosVersionMajor, 1);
  EXPECT_EQ(v.NewEFIVersionMinor, 4);
  EXPECT_EQ(v.NewFCoEBiosVersionMajor, 0);

  v = {};
  // Here the opposite holds: the images carry the FC ID 0x2031, yet the versions land in the FCoE
  // fields, because the validator passes its own fixed type for component 0x07 and does not use
  // the ID in the image.
  const OneComponent birch_fc = one(0x07, fx::rom_chain({image(0, 0x0102, 0x2031), image(3, 0x0304, 0x2031)}));
  EXPECT_EQ(zvfuValidateBirchImages(birch_fc.region, birch_fc.file, &v), 0);
  EXPECT_EQ(v.NewFCoEBiosVersionMajor, 1);
  EXPECT_EQ(v.NewBiosVersionMajor, 0);

  for (auto family : {fx::ChipFamily::K7X, fx::ChipFamily::Birch, fx::ChipFamily::Cedar}) {
    const Image file = fx::family_file(family).bytes();
    const std::uint32_t device = family == fx::ChipFamily::K7X     ? 0x8021
                                 : family == fx::ChipFamily::Birch ? 0x8031
                                                                   : 0x8041;
    // Cleared for each family, so versions left by the previous one cannot satisfy the checks.
    v = {};
    EXPECT_GT(zvfuValidateImageComponents(device, 0x58, file, 0, 0, &v), 0);
    EXPECT_EQ(v.NewiSCSIBiosVersionMajor, 3);
    EXPECT_EQ(v.NewPxeBootVersionMinor, 0x10);
    EXPECT_EQ(v.NewFCoEEFIVersionMajor, 4);
  }
}

TEST_F(MainLibraryBootTest, NicPartitionCheckRefusesEveryChain) {
  const OneComponent o = one(0x78, fx::rom_chain({image(0, 0x0102, 0x8020)}));
  MultibootVersions v{};
  // This validator takes the file before the region, unlike the two above, and 0 means refusal.
  // The log line shows that the boot-version reader refused the chain, not an earlier check.
  EXPECT_EQ(zvfuValidateK7XNICPartition(o.file, o.region, 0x8020, &v), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "ValidateK7XNICPartition: GetK7XImageBootVersions Failed!"));
}

}  // namespace
