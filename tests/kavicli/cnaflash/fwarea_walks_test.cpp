// The firmware-area merges, validation and region builders over data files
// the tests write from their own rows, for port records of each chip type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/validate.h"
#include "fcmodel/devicedb.h"
#include "fwarea_rows.h"
#include "mfgcfg/mpi/template.h"
#include "tempdir.h"

namespace {

using namespace fwareatest;

// The subsystem IDs the adapter reports in these tests. A data file with another pair, such as
// vendor 0x1077, counts as foreign unless it holds a wildcard the region accepts.
constexpr std::uint16_t kVendor = 0x1E5A;
constexpr std::uint16_t kDevice = 0x0242;

// Answers each ID read with the same pair and ignores the record, so a bare SDMDevice with no
// board behind it is enough for the merges.
zvmpi::SubsystemIds board_ids(SDMDevice*) { return {kVendor, kDevice}; }

// The tests write rows to a data file, merge or validate it into an image filled with 0xEE, and
// look at the bytes and the return code. The ID reader and the file image buffer are shared by the
// process, so TearDown takes the reader out and frees the buffer.
class FwAreaWalks : public testing::Test {
 protected:
  void SetUp() override { zvmpi::set_subsystem_ids_reader(board_ids); }
  void TearDown() override {
    zvmpi::set_subsystem_ids_reader(nullptr);
    FreeOptionRomBufferReadFromFile();
  }
  // A port record of the chip with this PCI device ID and chip revision.
  SDMDevice* port(std::uint16_t deviceId, int revision = 0) {
    device_ = SDMDevice{};
    device_.DeviceChipProperty.DeviceID = deviceId;
    device_.DeviceChipProperty.ChipType = static_cast<decltype(device_.DeviceChipProperty.ChipType)>(revision);
    return &device_;
  }
  // Numbers the files, so each call gets a path of its own and an earlier path keeps its content.
  std::string file(const std::vector<Row>& r) {
    const std::string path = dir_.file("f" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text_of(r));
    return path;
  }
  // The region image: size bytes of 0xEE and four guard bytes after it.
  Bytes image(int size) { return Bytes(static_cast<std::size_t>(size) + 4, 0xEE); }

  zvtest::TempDir dir_{"fwwalk"};
  SDMDevice device_{};
  int files_ = 0;
};

TEST_F(FwAreaWalks, PreloadMergeStampsWildcardIdsAndSealsTheRegion) {
  Bytes d = image(0x100);
  // The vendor 0xFFFF and the device 0 are both wildcards here. The checksum 0x12345678 is wrong
  // on purpose: the merge does not check it but computes a new one over the stamped IDs.
  const auto rows = preload_25xx(0xCABA3821, 0x12345678, 0xFFFF, 0, 1, 2, 3);
  ASSERT_EQ(updateFwAreaBuffer(port(0x2532), file(rows).c_str(), d.data(), 0x100, 19), 0);
  // Wildcard IDs become the adapter's; the merged bytes sum to 0.
  EXPECT_EQ(d[8] | d[9] << 8, kVendor);
  EXPECT_EQ(d[10] | d[11] << 8, kDevice);
  // The rows fill 28 bytes, and the sum is taken over 32-bit words, the checksum word included.
  EXPECT_EQ(word_sum(d, 0, 28), 0u);
  // Bytes behind the last field keep the region's content.
  EXPECT_EQ(d[28], 0xEE);
  // The first guard byte behind the region: the merge must not write past the size it was given.
  EXPECT_EQ(d[0x100], 0xEE);
}

TEST_F(FwAreaWalks, MergeRefusesForeignIdsSignaturesAndVersions) {
  // In rc, 11 stands for IDs that do not fit the adapter, 35 for a signature that does not fit
  // chip and region, 354 for a major version that does not fit the revision, and 15 for invalid
  // data. The preload region 19 takes wildcard IDs, while the serdes region 43 refuses a device of
  // 0xFFFF.
  const struct {
    const char* what;
    std::uint16_t chip;
    int revision;
    std::vector<Row> rows;
    int region;
    int rc;
  } cases[] = {
      {"foreign vendor", 0x2532, 0, preload_25xx(0xCABA3821, 0, 0x1077, 0, 1, 2, 3), 19, 11},
      {"foreign device", 0x2532, 0, preload_25xx(0xCABA3821, 0, 0, 0x1234, 1, 2, 3), 19, 11},
      {"wrong preload signature", 0x2532, 0, preload_25xx(0xCABA4821, 0, 0, 0, 1, 2, 3), 19, 35},
      {"serdes device wildcard", 0x2532, 0,
       {num("Signature", 32, 0x5343465A), num("Subsystem Vendor ID", 16, kVendor),
        num("Subsystem Device ID", 16, 0xFFFF), num("Checksum", 32, 0)},
       43, 11},
      {"serdes signature", 0x2532, 0, {num("Signature", 32, 0xCABA3821), num("Checksum", 32, 0)}, 43, 35},
      {"serdes fits", 0x2532, 0,
       {num("Signature", 32, 0x5343465A), num("Subsystem Vendor ID", 16, kVendor),
        num("Subsystem Device ID", 16, kDevice), num("Checksum", 32, 0)},
       43, 0},
      {"revision 1 major 4", 0x8001, 1, preload_25xx(0xCABA4821, 0, 0, 0, 4, 0, 0), 19, 354},
      {"revision 2 major 3", 0x8001, 2, preload_25xx(0xCABA4821, 0, 0, 0, 3, 0, 0), 19, 354},
      {"revision 2 major 4", 0x8001, 2, preload_25xx(0xCABA4821, 0, 0, 0, 4, 0, 0), 19, 0},
      {"region without a signature rule", 0x2031, 0, board_cfg({}), 186, 35},
      // No signature line: the first merged bytes carry it.
      {"signature in plain bytes", 0x2532, 0,
       {num("First word", 32, 0xCABA3821), num("Checksum", 32, 0), num("Data", 32, 5)}, 19, 0},
      // Without a checksum field the seal would land on the signature.
      {"no checksum field", 0x2532, 0, {num("Signature", 32, 0xCABA3821), num("Data", 32, 5)}, 19, 15},
      // A field past the region, or wider than its bits, is refused.
      {"past the region", 0x2532, 0, rows(preload_25xx(0xCABA3821, 0, 0, 0, 1, 2, 3), reserved(0x3000)), 19, 15},
      {"value too wide", 0x2532, 0, {num("Signature", 32, 0xCABA3821), {"Small [0-Fh] = 1F"}}, 19, 15},
      {"no digits", 0x2532, 0, {num("Signature", 32, 0xCABA3821), {"Empty value [0-FFh] = "}}, 19, 15},
  };
  for (const auto& c : cases) {
    // A fresh image for each case, since a refused merge may already have laid some fields.
    Bytes d = image(0x2000);
    EXPECT_EQ(updateFwAreaBuffer(port(c.chip, c.revision), file(c.rows).c_str(), d.data(), 0x2000, c.region), c.rc)
        << c.what;
    // Checked for refused files too: the row of 0x3000 reserved bytes is larger than the region of
    // 0x2000 and must stop before the guard.
    EXPECT_EQ(d[0x2000], 0xEE) << c.what;
  }
  Bytes d = image(16);
  // Three ways to have nothing to merge, each with its own code: 8 for no port, 1 for a file that
  // cannot be opened, 13 for a file without rows.
  EXPECT_EQ(updateFwAreaBuffer(nullptr, file({}).c_str(), d.data(), 16, 19), 8);
  EXPECT_EQ(updateFwAreaBuffer(port(0x2532), dir_.file("none.dat").c_str(), d.data(), 16, 19), 1);
  EXPECT_EQ(updateFwAreaBuffer(port(0x2532), file({}).c_str(), d.data(), 16, 19), 13);
}

TEST_F(FwAreaWalks, HexFileMergeLaysEveryFieldWithoutRoles) {
  Bytes d = image(8);
  // The vendor 0x1077 would be refused as foreign by the region merge. Here it is laid as plain
  // data, with no ID check, no stamping and no seal.
  const std::vector<Row> r = {num("Signature", 32, 0xDEADBEEF), num("Subsystem Vendor ID", 16, 0x1077)};
  ASSERT_EQ(updateBufferFromHex32File(port(0x8031), file(r).c_str(), d.data(), 8, 0), 0);
  EXPECT_EQ(le32(d, 0), 0xDEADBEEFu);
  EXPECT_EQ(d[4] | d[5] << 8, 0x1077);
  // 32 and 16 bits make six bytes, so byte 6 is the first one left as it was.
  EXPECT_EQ(d[6], 0xEE);
  // Four bytes hold the signature but not the vendor ID behind it, which gives 15.
  EXPECT_EQ(updateBufferFromHex32File(port(0x8031), file(r).c_str(), d.data(), 4, 0), 15);
  EXPECT_EQ(updateBufferFromHex32File(nullptr, file(r).c_str(), d.data(), 8, 0), 8);
}

TEST_F(FwAreaWalks, DataFileValidationChecksIdsSignaturesAndTheChecksum) {
  // Sealed over the vendor 0xFFFF as written in the file. The valid case passes with it, so
  // validation sums the file's own values and not the IDs of the adapter.
  const std::uint32_t seal = preload_25xx_seal(0xCABA3821, 0xFFFF, kDevice, 1, 2, 3);
  // The refused cases also show the order of the checks. The foreign vendor and the other chip's
  // signature keep a seal that no longer fits their rows, yet they give 11 and 35 and not 12, so
  // IDs and signature are judged before the sum. A checksum field of 0 has its own code, 14.
  const struct {
    const char* what;
    std::uint16_t chip;
    int revision;
    std::vector<Row> rows;
    int region;
    int rc;
  } cases[] = {
      {"valid preload", 0x2532, 0, preload_25xx(0xCABA3821, seal, 0xFFFF, kDevice, 1, 2, 3), 19, 0},
      {"other chip's signature", 0x2532, 0, preload_25xx(0xCABA4821, seal, 0xFFFF, kDevice, 1, 2, 3), 19, 35},
      {"checksum 0", 0x2532, 0, preload_25xx(0xCABA3821, 0, 0xFFFF, kDevice, 1, 2, 3), 19, 14},
      {"checksum wrong", 0x2532, 0, preload_25xx(0xCABA3821, seal + 1, 0xFFFF, kDevice, 1, 2, 3), 19, 12},
      {"foreign vendor", 0x2532, 0, preload_25xx(0xCABA3821, seal, 0x1077, kDevice, 1, 2, 3), 19, 11},
      {"serdes other vendor", 0x2532, 0,
       {num("Signature", 32, 0x5343465A), num("Subsystem Vendor ID", 16, 0xFFFF), num("Checksum", 32, 0)}, 43, 11},
      {"serdes without checksum", 0x2532, 0, {num("Signature", 32, 0x5343465A)}, 43, 15},
      {"birch 186 preload signature at 0x800", 0x8031, 0, board_cfg({.serdes = 0xCABA8030}), 186, 35},
      {"birch 186", 0x8031, 0, board_cfg({}), 186, 0},
      {"revision 2 major 3", 0x8001, 2, preload_25xx(0xCABA4821, 1, 0, 0, 3, 0, 0), 19, 354},
  };
  for (const auto& c : cases) {
    Bytes d = image(0x3000);
    EXPECT_EQ(ValidateFirmwareDataFile(port(c.chip, c.revision), c.region, file(c.rows).c_str(), d.data(), 0x3000),
              c.rc)
        << c.what;
  }
}

TEST_F(FwAreaWalks, FileImageBufferTakesTheLengthOfEachRead) {
  const std::uint32_t seal = preload_25xx_seal(0xCABA3821, 0, 0, 1, 2, 3);
  const std::string path = file(preload_25xx(0xCABA3821, seal, 0, 0, 1, 2, 3));
  // A length of 0 is refused before any buffer exists.
  EXPECT_EQ(PopulateFwPreloadTableBufferReadFromFile(port(0x2532), 19, 0, path.c_str()), -1);
  EXPECT_EQ(GetOptionRomBufferReadFromFile(), nullptr);
  ASSERT_EQ(PopulateFwPreloadTableBufferReadFromFile(port(0x2532), 19, 64, path.c_str()), 0);
  // 0x1A is the major version, the last of the three version bytes from 0x18.
  EXPECT_EQ(GetOptionRomBufferReadFromFile()[0x1A], 1);
  // A refused read keeps the buffer of the earlier good one, so a result of -1 does not mean that
  // the buffer is gone.
  EXPECT_EQ(PopulateFwPreloadTableBufferReadFromFile(port(0x2532), 19, 0, path.c_str()), -1);
  EXPECT_NE(GetOptionRomBufferReadFromFile(), nullptr);
  // A read of another length gets a buffer of that length.
  ASSERT_EQ(PopulateFwPreloadTableBufferReadFromFile(port(0x2532), 19, 0x10000, path.c_str()), 0);
  // The buffer was 64 bytes before. Keeping it for a read of 0x10000 bytes would overrun it.
  EXPECT_EQ(zvfwarea::file_buffer_size(), 0x10000u);
}

TEST_F(FwAreaWalks, SaveValidationCopiesCharacterFieldsAndChecksTheSignature) {
  Bytes d = image(64);
  // Offsets follow from the widths: signature 0 to 3, model 4 to 7, data at 8.
  const std::vector<Row> tpl = {num("Signature", 32, 0xCABA3821), chars("Model", 4, "ABCD"), num("Data", 8, 7)};
  // The template supplies its text fields to the image, while its numbers are placeholders for
  // what the region holds. Its signature is still compared with the chip.
  ASSERT_EQ(ValidateFwAreaBufferForSaveToFileOperation(port(0x2532), file(tpl).c_str(), d.data(), 64, 19), 0);
  EXPECT_EQ(std::string(d.begin() + 4, d.begin() + 8), "ABCD");
  EXPECT_EQ(d[0], 0xEE);  // numeric fields stay the region's
  EXPECT_EQ(d[8], 0xEE);
  // The same template for another chip: its signature belongs to the 25xx, so the save is refused
  // with 35.
  EXPECT_EQ(ValidateFwAreaBufferForSaveToFileOperation(port(0x8001), file(tpl).c_str(), d.data(), 64, 19), 35);
}

TEST_F(FwAreaWalks, PreloadBytesOfTheAdapterAreCarriedIntoTheNewTable) {
  Bytes current(0x2000);
  // Each byte holds the low byte of its own offset, so a copied value tells where it came from:
  // 148 sits at 148 and 0x40 at 0x1540.
  for (std::size_t i = 0; i < current.size(); ++i) current[i] = static_cast<std::uint8_t>(i);
  Bytes fresh(0x2000, 0);
  ASSERT_EQ(PreserveFirmwarePreloadData(fresh.data(), current.data()), 0);
  // The offsets on both sides of each end are checked: 16 bytes from 148 to 163 are carried over,
  // and 147 and 164 stay zero.
  EXPECT_EQ(fresh[147], 0);
  EXPECT_EQ(fresh[148], 148);
  EXPECT_EQ(fresh[163], 163);
  EXPECT_EQ(fresh[164], 0);
  EXPECT_EQ(PreserveFirmwarePreloadData(fresh.data(), nullptr), -1);
  // The kept range depends on the chip number. Each one is 32 bytes long, with both ends included.
  const struct {
    int chip;
    std::size_t first, last;
  } ranges[] = {{21, 128, 159}, {24, 0x1540, 0x155F}, {25, 0x1540, 0x155F}};
  for (const auto& r : ranges) {
    Bytes f(0x2000, 0);
    ASSERT_EQ(PreserveBirchFirmwarePreloadData(r.chip, f.data(), current.data()), 0);
    EXPECT_EQ(f[r.first - 1], 0) << r.chip;
    EXPECT_EQ(f[r.first], current[r.first]) << r.chip;
    EXPECT_EQ(f[r.last], current[r.last]) << r.chip;
    EXPECT_EQ(f[r.last + 1], 0) << r.chip;
  }
  Bytes untouched(0x2000, 0);
  // A chip number without a kept range is a success that copies nothing, not an error.
  EXPECT_EQ(PreserveBirchFirmwarePreloadData(12, untouched.data(), current.data()), 0);
  EXPECT_EQ(untouched, Bytes(0x2000, 0));
}

TEST_F(FwAreaWalks, BoardConfigBuildersSealBothPartsAndCheckTheirSignatures) {
  using Build = int (*)(SDMDevice*, const char*, std::uint8_t*, int, int);
  // Each case changes the fields it names and leaves the rest at their defaults. The two builders
  // differ in what they check: the serdes one ignores the header signature and refuses a vendor
  // wildcard, while the board one checks both signatures and accepts the wildcard. On 0x2261 the
  // serdes part starts at 0x1200 and needs another signature.
  const struct {
    const char* what;
    Build build;
    std::uint16_t chip;
    BoardCfg cfg;
    int rc;
  } cases[] = {
      {"serdes table", updateBirchSerdesTableBuffer, 0x2031, {}, 0},
      {"serdes table, preload signature", updateBirchSerdesTableBuffer, 0x2031, {.serdes = 0xCABA8030}, 35},
      {"board config", updateBirchFCBoardCfgBuffer, 0x2031, {}, 0},
      {"board config, other header", updateBirchFCBoardCfgBuffer, 0x2031, {.header = 0x42434648}, 35},
      {"serdes table ignores the header", updateBirchSerdesTableBuffer, 0x2031, {.header = 0x42434648}, 0},
      {"split signature", updateBirchSerdesTableBuffer, 0x8031, {.split = true}, 0},
      {"split signature one byte off", updateBirchSerdesTableBuffer, 0x8031, {.serdes = 0x5343465B, .split = true}, 35},
      {"vendor wildcard, board", updateBirchFCBoardCfgBuffer, 0x2031, {.vendor = 0xFFFF}, 0},
      {"vendor wildcard, serdes", updateBirchSerdesTableBuffer, 0x2031, {.vendor = 0xFFFF}, 11},
      {"foreign device", updateBirchFCBoardCfgBuffer, 0x2031, {.device = 0x1234}, 11},
      {"one checksum field", updateBirchFCBoardCfgBuffer, 0x2031, {.second_checksum = false}, 15},
      {"dorrit", updateBirchFCBoardCfgBuffer, 0x2261, {.serdes = 0x27534C55, .serdes_at = 0x1200}, 0},
      {"dorrit, birch signature", updateBirchFCBoardCfgBuffer, 0x2261, {.serdes_at = 0x1200}, 35},
  };
  for (const auto& c : cases) {
    Bytes d = image(0x3000);
    const int rc = c.build(port(c.chip), file(board_cfg(c.cfg)).c_str(), d.data(), 0x3000, 186);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(d[0x3000], 0xEE) << c.what;
    if (rc == 0 || c.cfg.split) {
      // Both parts sum to 0, also when the split signature failed after.
      const std::size_t at = static_cast<std::size_t>(c.cfg.serdes_at);
      const std::size_t end = at + (c.cfg.split ? 4 : 4) + 4 + 4 + 4;
      // The region has two parts with a checksum each, so the sums are taken apart: from 0 to the
      // start of the serdes part, and from there to the end of its fields.
      EXPECT_EQ(word_sum(d, 0, at), 0u) << c.what;
      EXPECT_EQ(word_sum(d, at, end), 0u) << c.what;
    }
  }
}

TEST_F(FwAreaWalks, BoardConfigRegionBuildsWhateverItsSignature) {
  Bytes d = image(32);
  // Four 32-bit rows, 16 bytes in all, with a signature that belongs to no chip used in these
  // tests.
  const std::vector<Row> r = {num("Signature", 32, 0x01020304), num("Version", 32, 0x030201),
                              num("Feature_Exclusive", 32, 0xF0), num("Checksum", 32, 0)};
  ASSERT_EQ(updateBirchBoardConfigBuffer(port(0x8031), file(r).c_str(), d.data(), 32, 113), 0);
  EXPECT_EQ(le32(d, 0), 0x01020304u);
  EXPECT_EQ(le32(d, 12), 0u);  // the region's checksum is the caller's
  EXPECT_EQ(d[16], 0xEE);
  // Eight bytes hold the first two rows only. A region too short for the file is refused even
  // though the signature does not matter.
  EXPECT_EQ(updateBirchBoardConfigBuffer(port(0x8031), file(r).c_str(), d.data(), 8, 113), 15);
}

}  // namespace
