// The version-control file, the update policy by flash mode, the flash
// layout table, and the family and series filters of the file-driven
// commands, over files and records the tests build.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/request.h"
#include "engine_hosts.h"
#include "optrom/mfg.h"
#include "optrom/policy.h"
#include "optrom/request.h"
#include "zvsim/boot_files.h"
#include "zvsim/images.h"

namespace {

using namespace enginetest;
namespace fx = zvsim::fixtures;
using ::testing::HasSubstr;

// BuildFlashCtrListFromFile leaves its entries in the global g_VersionCtrEntryList, so TearDown
// deletes them after each test. write() reuses one file name in the temporary directory; a second
// call replaces the first text.
class OptromVersionFile : public ::testing::Test {
 protected:
  void TearDown() override { DeleteFlashCtrVersionList(); }
  std::string write(const std::string& text) {
    const std::string path = dir_.file("versions.cfg");
    zvtest::write_file(path, text);
    return path;
  }
  zvtest::TempDir dir_{"optver"};
};

TEST_F(OptromVersionFile, LinesParsedFieldByField) {
  // The fields are ssdid, ssvid, model, BIOS, EFI, FCode, firmware, image and multi-boot version.
  // Of the seven lines, the two comments, the blank one and the one with nothing but commas give
  // no entry, so the list has three.
  const std::string path = write(
      "; a comment\n"
      "   # another\n"
      "\n"
      ",,,\n"
      "0x0143,0x1234,model,2.10,3.05,4.01,8.02.00, /tmp/image.bin ,5.04.02\n"
      "0x0144, 0x1234,blank,1.00\n"
      "0x0145,0x1234,short,1.2,,,,,\n");
  ASSERT_EQ(BuildFlashCtrListFromFile(path.c_str()), 0);
  const FlashCtrEntry* e = g_VersionCtrEntryList;
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->ssdid, "0x0143");
  EXPECT_STREQ(e->ssvid, "0x1234");
  EXPECT_STREQ(e->model, "model");
  // A version is split at its dots and each part read as a decimal number: "2.10" gives 2 and 10,
  // not 2 and 1, and "3.05" gives 3 and 5.
  EXPECT_EQ(e->bios[0], 2);
  EXPECT_EQ(e->bios[1], 10);
  EXPECT_EQ(e->efi[0], 3);
  EXPECT_EQ(e->efi[1], 5);
  EXPECT_EQ(e->fcode[0], 4);
  EXPECT_EQ(e->fcode[1], 1);
  EXPECT_EQ(e->firmware[0], 8);
  EXPECT_EQ(e->firmware[1], 2);
  EXPECT_EQ(e->firmware[2], 0);
  // The blanks around the image name are dropped, unlike the one kept in the ssvid of the next
  // line.
  EXPECT_STREQ(e->image, "/tmp/image.bin");
  EXPECT_EQ(e->multiboot[0], 5);
  EXPECT_EQ(e->multiboot[1], 4);
  EXPECT_EQ(e->multiboot[2], 2);
  ASSERT_NE(e->next, nullptr);
  EXPECT_STREQ(e->next->ssvid, " 0x1234") << "a blank stays in its field, so the line never matches";
  const FlashCtrEntry* s = e->next->next;
  ASSERT_NE(s, nullptr);
  // Empty version fields are accepted and read as zeros. The line before stops after its fourth
  // field and still gives an entry.
  EXPECT_EQ(s->bios[0], 1);
  EXPECT_EQ(s->bios[1], 2);
  EXPECT_EQ(s->efi[0], 0);
  EXPECT_EQ(s->next, nullptr) << "comments and field-less lines are passed over";
  EXPECT_EQ(BuildFlashCtrListFromFile(dir_.file("none.cfg").c_str()), 330);

  // The spare fourth byte shows that FillVersion writes no more than the count it is given. For
  // "7.8" with a count of 3 it stores 7, 8 and 0 and leaves the 9 alone.
  std::uint8_t three[4] = {9, 9, 9, 9};
  char text[] = "7.8";
  EXPECT_EQ(FillVersion(text, three, 3), 0);
  EXPECT_EQ(three[0], 7);
  EXPECT_EQ(three[1], 8);
  EXPECT_EQ(three[2], 0);
  EXPECT_EQ(three[3], 9);
  // A version its field cannot hold leaves the field as it was.
  for (const char* refused : {"300.1", "1.-2", "1.2.3", "+1.2"}) {
    char copy[16];
    std::snprintf(copy, sizeof copy, "%s", refused);
    EXPECT_EQ(FillVersion(copy, three, 2), 15) << refused;
    EXPECT_EQ(three[0], 7) << refused;
    EXPECT_EQ(three[1], 8) << refused;
  }
  EXPECT_EQ(FillVersion(nullptr, three, 2), -1);
}

// A line whose version its field cannot hold, or longer than a line is read,
// refuses the whole file: a number past a byte or a negative one would be
// taken wrapped, a number past the field's count or the tail of a long line
// (the image name, the multi-boot version) dropped. The command line says
// the line and why.
TEST_F(OptromVersionFile, AVersionBeyondItsFieldRefusesTheFile) {
  const std::string first = "0x0143,0x1234,model,2.10,3.05,4.01,8.02.00,/tmp/image.bin,5.04.02\n";
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"a BIOS version of three numbers", "0x0144,0x1234,m,2.10.1,3.05,4.01,8.02.00,/i.bin,5.04.02"},
      {"an EFI number past a byte", "0x0144,0x1234,m,2.10,3.256,4.01,8.02.00,/i.bin,5.04.02"},
      {"a negative FCode number", "0x0144,0x1234,m,2.10,3.05,-4.01,8.02.00,/i.bin,5.04.02"},
      {"a firmware version of four numbers", "0x0144,0x1234,m,2.10,3.05,4.01,8.02.00.1,/i.bin,5.04.02"},
      {"a multi-boot number past a byte", "0x0144,0x1234,m,2.10,3.05,4.01,8.02.00,/i.bin,5.04.300"},
      {"a line longer than a line is read",
       "0x0144,0x1234,m,2.10,3.05,4.01,8.02.00,/" + std::string(220, 'i') + ".bin,5.04.02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first line is good and the second is refused. A null list afterwards shows that the
    // entry already read is thrown away too, so callers do not go on with half a file.
    EXPECT_EQ(BuildFlashCtrListFromFile(write(first + c.line + "\n").c_str()), 15);
    EXPECT_EQ(g_VersionCtrEntryList, nullptr) << "the list is deleted";
  }
  // The longest line read is taken whole.
  const std::string image = "/" + std::string(254 - 48, 'i');
  const std::string longest = "0x0144,0x1234,m,2.10,3.05,4.01,8.02.00," + image + ",5.04.02";
  ASSERT_EQ(longest.size(), 254u);
  ASSERT_EQ(BuildFlashCtrListFromFile(write(longest + "\n").c_str()), 0);
  ASSERT_NE(g_VersionCtrEntryList, nullptr);
  EXPECT_EQ(std::string(g_VersionCtrEntryList->image), image);
  // The last number of the line, so the tail was not cut off.
  EXPECT_EQ(g_VersionCtrEntryList->multiboot[2], 2);
}

// The policy by mode and chip family: an adapter record against a file
// record that differ in one component.
TEST(OptromPolicy, UpdateDecisionsByModeAndChip) {
  // Fields not set here stay zero, so two records differ just in the numbers passed: the BIOS
  // version and the multi-boot minor.
  auto record = [](std::uint8_t bios_major, std::uint8_t bios_minor, std::uint8_t mbi_minor) {
    FlashCtrEntry e{};
    e.bios[0] = bios_major, e.bios[1] = bios_minor;
    e.efi[0] = 1, e.fcode[0] = 1, e.firmware[0] = 8;
    e.multiboot[0] = 5, e.multiboot[1] = mbi_minor;
    return e;
  };
  // Every component ahead of record()'s but the multi-boot.
  auto newer = [&record](std::uint8_t mbi_minor) {
    FlashCtrEntry e = record(2, 0, mbi_minor);
    e.efi[0] = 2, e.fcode[0] = 2, e.firmware[0] = 9;
    return e;
  };
  // The device ID selects the chip family the policy goes by; the rows call these chips 11, 12 and
  // 15.
  SDMDevice d11{}, d12{}, d15{};
  d11.DeviceChipProperty.DeviceID = 0x2432;
  d12.DeviceChipProperty.DeviceID = 0x2532;
  d15.DeviceChipProperty.DeviceID = 0x8001;
  // Each row compares what the adapter holds with what the file offers; update is 1 when the file
  // should be flashed. Versions are compared number by number: 9.00 is older than 10.00, though a
  // text comparison would say otherwise, and 1.09 is older than 1.10. For chip 15 a file BIOS of
  // 9.0 changes nothing while the multi-boot versions are equal.
  struct Row {
    const char* what;
    SDMDevice* device;
    int mode;
    FlashCtrEntry adapter, file;
    int update;
  } const rows[] = {
      {"standard: 1.10 against 1.09", &d12, 0, record(1, 10, 0), record(1, 9, 0), 0},
      {"force downgrade: 1.10 against 1.09", &d12, 3, record(1, 10, 0), record(1, 9, 0), 1},
      {"standard: 9.00 against 10.00 is older", &d12, 0, record(9, 0, 0), record(10, 0, 0), 1},
      {"force rewrite: equal", &d12, 2, record(1, 9, 0), record(1, 9, 0), 1},
      {"force write", &d12, 1, record(2, 0, 0), record(1, 0, 0), 1},
      {"standard, chip 11: only the multi-boot differs", &d11, 0, record(1, 0, 1), record(1, 0, 2), 0},
      {"standard, chip 12: the multi-boot decides", &d12, 0, record(1, 0, 1), record(1, 0, 2), 1},
      {"force rewrite has no multi-boot step", &d12, 2, newer(1), record(1, 0, 2), 0},
      {"force downgrade has none either", &d12, 3, record(1, 0, 1), record(1, 0, 2), 0},
      {"chip 15: the multi-boot only", &d15, 0, record(1, 0, 1), record(9, 0, 1), 0},
      {"chip 15: newer multi-boot", &d15, 0, record(1, 0, 1), record(1, 0, 2), 1},
      {"no device: BIOS only", nullptr, 0, record(1, 0, 0), record(1, 1, 9), 1},
      {"unknown mode", &d12, 7, record(1, 0, 0), record(9, 0, 0), 0},
  };
  // The policy reads its mode from this global, so the old value is kept and put back after the
  // loop.
  const std::int32_t saved = g_iFlashMode;
  for (const Row& r : rows) {
    g_iFlashMode = r.mode;
    EXPECT_EQ(GetFlashUpdatePolicy(r.device, &r.adapter, &r.file), r.update) << r.what;
  }
  g_iFlashMode = saved;
}

TEST(OptromFlashLayout, RowsLookupsAndBounds) {
  fx::Flt flt;
  flt.version = 2;
  // Each region begins at 0x1000 times its code, so a row found for the wrong code gives a wrong
  // address: 0x14 must give 0x14000. Just that row has its attribute set.
  for (std::uint8_t code : {0x07, 0x01, 0x14, 0x12})
    flt.regions.push_back(fx::FltRegion::region(code, 0x1000u * code, 0x1000, code == 0x14 ? 1 : 0));
  fx::Bytes block = flt.bytes();
  // The table is padded with erased bytes to the full block, since the functions take a bare
  // pointer and count on a whole block behind it.
  block.resize(kFlashLayoutBlock, 0xFF);
  EXPECT_EQ(ValidateFlashLayout(block.data()), 1);
  EXPECT_EQ(GetFlashLayoutVersion(block.data()), 2);
  // The length covers the rows and not the header: 0x40 bytes at 16 a row make 4.
  EXPECT_EQ(zv::optrom::flash_layout_rows(block.data()), 4u) << "a length of 0x40";
  // 0x114 & 0xFF is 0x14, so the lookup finds that row.
  const FlashLayoutRow* r = GetFlashLayoutEntryByRegionCode(block.data(), 0x114);
  ASSERT_NE(r, nullptr) << "the low 8 bits of the code";
  EXPECT_EQ(r->attribute, 1);
  EXPECT_EQ(r->begin_address, 0x14000u);
  EXPECT_EQ(GetFlashLayoutEntryByRegionCode(block.data(), 0x05), nullptr);
  EXPECT_EQ(GetFlashLayoutEntryByRegionCode(nullptr, 0x07), nullptr);
  EXPECT_EQ(GetFlashLayoutVersion(nullptr), 0);
  // A length past the block counts only the rows the block holds.
  block[2] = 0xF0, block[3] = 0xFF;
  EXPECT_EQ(zv::optrom::flash_layout_rows(block.data()), 255u);
  EXPECT_EQ(ValidateFlashLayout(block.data()), 1);
  // DestroyFlashLayout takes the address of the pointer and leaves it null, so the caller holds no
  // stale pointer. The block is allocated here because it is given up to that call.
  auto* owned = static_cast<std::uint8_t*>(std::malloc(kFlashLayoutBlock));
  DestroyFlashLayout(&owned);
  EXPECT_EQ(owned, nullptr);
}

TEST(OptromFamilies, FamilyAndSeriesFilters) {
  // The three filters see the same family code and chip and do not agree. Code 2 with chip 16
  // passes the family test but neither of the others. Codes 0, 1, 4 and 8 fail both family tests
  // with the chips listed, yet pass the series test, so series_accepts cannot stand in for a
  // family check.
  struct Row {
    int code;
    int chip;
    bool family, region_family, series;
  } const rows[] = {
      {2, 16, true, false, false}, {2, 17, true, true, true},   {3, 24, true, true, true},
      {5, 12, true, false, true},  {6, 26, true, false, false}, {7, 25, true, true, true},
      {4, 11, false, false, true}, {0, 11, false, false, true}, {5, 25, false, false, false},
      {8, 25, false, false, true}, {1, 15, false, false, true}, {6, 25, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(zv::optrom::family_accepts(r.code, r.chip), r.family) << r.code << "/" << r.chip;
    EXPECT_EQ(zv::optrom::region_family_accepts(r.code, r.chip), r.region_family) << r.code << "/" << r.chip;
    EXPECT_EQ(zv::optrom::series_accepts(r.code, r.chip), r.series) << r.code << "/" << r.chip;
  }
}

// Puts one synthetic port with a matching properties line into the database, then has
// BuildTCLIDevices list it. The base SetUp must come first, and the device must be added before
// the list is built. The capture swallows what the listing prints, and plain text output is
// selected for the message checks.
class OptromFamilyCommands : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    use(HostDescription{});
    SDMDevice dorrit = synthetic(0, 0x2071, kMaker, 0x0381, "SN-F1", "f1:00:01", 0);
    properties("0x0381,0x" + std::string("1E5A") + ",KXC,Board,TRUE\n");
    db_.add(dorrit);
    Capture quiet;
    BuildTCLIDevices();
    bXmlOutPut = 0;
  }
  Database db_;
};

TEST_F(OptromFamilyCommands, PortsOutsideTheFamilyOrSeriesAreNotFlashed) {
  SDMDevice* d = listed("21:00:02:5a:1e:f1:00:01");
  ASSERT_NE(d, nullptr);
  // The file exists and can be opened, so the refusals below come from the family or series and
  // not from a missing file.
  const std::string path = dir_.file("image.bin");
  zvtest::write_file(path, "image");
  Capture c;
  // Each entry point has its own code for a port that does not fit: 19 for one port by family, 360
  // for the K7X call and 34 for the Birch call. A file that cannot be opened gives 1.
  EXPECT_EQ(ZMFGUpdateFlashFromFileToHBAPort(d, path.c_str(), 4), 19);
  // No family the image goes with: nothing flashed, and said with 8.
  EXPECT_EQ(ZMFGUpdateFlashFromFileToAllHBAs(path.c_str(), 4), 8);
  EXPECT_EQ(ZMFGUpdateFlashFromFileToK7XHBAPort(d, path.c_str(), 2), 360);
  EXPECT_EQ(ZMFGUpdateFlashFromFileToBirchHBAPort(d, path.c_str(), 3), 34);
  EXPECT_EQ(ZMFGUpdateFlashFromFileToAllHBAs(dir_.file("none").c_str(), 7), 1);
  EXPECT_EQ(DoFlashUpdateAdapterPortFromFile(d, path.c_str(), 0, 5, 0, 1, 1), 19);
  const std::string out = c.take();
  EXPECT_THAT(out, HasSubstr("Skipping flash update on HBA 0 - ZVOEM. MBI file does not match with hardware type!"));
  EXPECT_THAT(out, HasSubstr("Unable to open file '"));
  EXPECT_EQ(GetAdapterMgmtPort(d), d);
  EXPECT_EQ(GetAdapterMgmtPort(nullptr), nullptr);
}

TEST(OptromFamilies, RegionFileNamesKeepToSafeCharacters) {
  // The name is model, serial and the file name joined by underscores, placed in the directory of
  // the given path. Blanks and slashes inside the model and serial become underscores while dots
  // stay, so "../x" turns into ".._x" and cannot lead to another directory.
  EXPECT_EQ(zv::optrom::region_file_name("ZV2562", "SN1", "/tmp/out/boot.bin"), "/tmp/out/ZV2562_SN1_boot.bin");
  EXPECT_EQ(zv::optrom::region_file_name("ZV 25/62", "../x", "boot.bin"), "ZV_25_62_.._x_boot.bin");
}

}  // namespace
