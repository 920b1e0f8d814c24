// Firmware file checks and the multi-boot and component versions of files
// and adapters: the RISC and engine firmware checks as tables over built
// files, the keyword readers, the versions of a board's VPD and of the
// firmware area of a 25xx board, and the decision before an update.
#include <cstring>
#include <string>

#include "engine_hosts.h"
#include "image_support.h"
#include "core/print.h"
#include "debug/zv_err.h"
#include "optrom/fwcheck.h"
#include "optrom/regionio.h"
#include "optrom/versions.h"
#include "zvsim/faults.h"
#include "zvsim/flash_files.h"
#include "zvsim/images.h"
#include "zvsim/images_nvram.h"

namespace {

using namespace enginetest;
using zvsim::fixtures::Bytes;
using zvsim::fixtures::VpdImage;
using zvsim::fixtures::VpdKeyword;
namespace fx = zvsim::fixtures;

std::uint32_t size_of(const Bytes& b) { return static_cast<std::uint32_t>(b.size()); }

// Writes v most significant byte first at a word index, not a byte offset: word 3 covers bytes 12
// to 15, so 0x1000 there becomes 00 00 10 00. Nothing checks the index, so the buffer must hold at
// least (word + 1) * 4 bytes.
void put_be(Bytes& b, std::size_t word, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[word * 4 + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The engine chip's firmware: the version word at 8, "Firmware" at 1 and
// "Alder" at 82. The name's last letter is the sub-minor version.
Bytes alder_file(std::size_t firmware_at = 1) {
  Bytes b(256, 0);
  b[9] = 0x03;   // minor
  b[10] = 0x02;  // major
  // At the default place the eight letters fill bytes 1 to 8 and stop just short of the version
  // bytes at 9 and 10. A start from 3 to 10 would overwrite a version byte, since this copy comes
  // after them.
  std::memcpy(b.data() + firmware_at, "Firmware", 8);
  std::memcpy(b.data() + 82, "Alder", 5);
  return b;
}

// Each bad file is a copy of a valid one with a single thing spoiled, so a row's status can come
// from that alone. The two checks differ in what success is: validateFirmware answers 28 for a
// good file, validateAlderFirmware answers 0. In both, 27 means the type, region or content is not
// the one asked for.
TEST(OptromFirmwareChecks, RiscAndEngineFirmwareTable) {
  const Bytes good = fx::fc_firmware_file("25");
  Bytes word3_zero = good;
  put_be(word3_zero, 3, 0);
  Bytes first_past = good;
  // Word 3 is the first segment's length in 32-bit words, not bytes. The file's own word count is
  // already expected to be too much, which gives 29, while a length of 0 gives 25.
  put_be(first_past, 3, size_of(good) / 4);
  Bytes second_past = fx::RiscFirmware::of(8, 2, 1).bytes();
  // Word 64 + 3 is byte 268, the counterpart of word 3 in the first segment. 0x1000 words claim
  // 16384 bytes, so the first segment still passes and only the second runs over the end.
  put_be(second_past, 64 + 3, 0x1000);  // second segment's length word
  Bytes bad_sum = good;
  // Byte 20 is the start of word 5. One flipped bit there leaves the length in word 3 intact, so
  // the bounds check passes and the sum is what fails.
  bad_sum[4 * 5] ^= 1;
  struct Row {
    const char* what;
    Bytes file;
    const char* type;
    std::uint32_t region;
    int rc;
  } const rows[] = {
      {"valid 2532 file", good, "KXC2532", 0x01, 28},
      {"word 3 is 0", word3_zero, "KXC2532", 0x01, 25},
      {"first segment past the file", first_past, "KXC2532", 0x01, 29},
      {"bad first segment sum", bad_sum, "KXC2532", 0x01, 25},
      {"another region, unread", Bytes{}, "KXC2532", 0x07, 27},
      {"another chip's banner", good, "KXC2432", 0x01, 27},
      {"a type outside the list", good, "KXC2533", 0x01, 27},
  };
  // The row with an empty file is passed as a null pointer of size 0. Its 27 is for the region,
  // which must therefore be judged before the file is looked at.
  for (const Row& r : rows)
    EXPECT_EQ(validateFirmware(r.file.empty() ? nullptr : r.file.data(), r.type, size_of(r.file), r.region), r.rc)
        << r.what;
  EXPECT_EQ(computeFirmwareChecksum(second_past.data(), size_of(second_past)), 29)
      << "a second segment past the buffer is refused, not summed";
  // Twelve bytes end right before word 3, so there is no length to read: a valid file cut this
  // short is refused like a segment that runs past the end.
  EXPECT_EQ(computeFirmwareChecksum(good.data(), 12), 29);

  const Bytes alder = alder_file();
  EXPECT_EQ(validateAlderFirmware(alder.data(), "KXC8432", size_of(alder), 1), 0);
  EXPECT_EQ(validateAlderFirmware(alder.data(), "KXC8432", size_of(alder), 2), 27);
  EXPECT_EQ(validateAlderFirmware(alder.data(), "KXC8001", size_of(alder), 1), 27);
  // The name takes bytes 82 to 86, so 87 bytes are the least that hold it and 86 is one short.
  EXPECT_EQ(isAlderFirmwareImage(alder.data(), nullptr, 86), 27) << "too short for the name";
  Bytes nameless = alder;
  // "Firmware" stays in place and only the name is spoiled, which shows that one of the two marks
  // is not enough.
  nameless[83] = 'X';
  EXPECT_EQ(isAlderFirmwareImage(nameless.data(), nullptr, size_of(nameless)), 27);
  // Bytes 1 to 8 are zero in this file, so the word can only have been found at 128, the second
  // place where it is accepted.
  EXPECT_EQ(isAlderFirmwareImage(alder_file(128).data(), nullptr, 256), 0) << "Firmware at 128";
  char text[16] = "";
  EXPECT_EQ(GetAlderFirmwareVersionFromImage(alder.data(), nullptr, text), 0);
  // Byte 10, then byte 9, then 65, the character code of 'A', which stands in the built file at
  // byte 82 only.
  EXPECT_STREQ(text, "2.3.65");
}

TEST(OptromFirmwareChecks, ComponentVersionsOfTheNodeProperty) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = 0x2532;  // an 8 Gb chip: the flash lines are shown
  std::snprintf(d.DeviceNodeProperty.OptionRomVersion, sizeof d.DeviceNodeProperty.OptionRomVersion, "3.64  ");
  // Filling the field with 'x' first makes a read past the terminator visible. The ten characters
  // copied next include three trailing spaces but no terminator, so it is set by hand at index 10;
  // the printed line must end right after 8.07.00.
  std::memset(d.DeviceNodeProperty.FirmwareVersion, 'x', sizeof d.DeviceNodeProperty.FirmwareVersion);
  std::memcpy(d.DeviceNodeProperty.FirmwareVersion, "8.07.00   ", 10);
  d.DeviceNodeProperty.FirmwareVersion[10] = '\0';
  d.DeviceNodeProperty.BIValid = 0x1 | 0x2;
  // Numbers after the first are printed with two digits: 8, 7, 0 becomes 8.07.00 and 7, 5 becomes
  // 7.05.
  const std::uint8_t fw[4] = {8, 7, 0, 0}, efi[4] = {7, 5, 0, 0};
  std::memcpy(d.DeviceNodeProperty.BIFwVersion, fw, 4);
  std::memcpy(d.DeviceNodeProperty.BIEfiVersion, efi, 4);
  Capture c;
  EXPECT_EQ(DisplayAdapterFlashComponentVersions(&d), 0);
  EXPECT_EQ(DisplayAdapterFlashComponentVersions(nullptr), 0);
  const std::string out = c.take();
  EXPECT_THAT(out, ::testing::HasSubstr("Running Firmware Version       : 8.07.00\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Flash BIOS Version             : 3.64\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Flash FCode Version            : N/A\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Flash EFI Version              : 7.05\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Flash Firmware Version         : 8.07.00\n"));
}

class OptromFileVersions : public ::testing::Test {
 protected:
  // Returns the full path, so a call can stand directly in a table row. The file stays in the
  // fixture's directory, and later checks open it again by name.
  std::string write(const std::string& name, const Bytes& b) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
  }
  zvtest::TempDir dir_{"fwversions"};
};

TEST_F(OptromFileVersions, MultibootAndFamilyVersionsOfFiles) {
  fx::IltFile v4 = optromtest::table({{0x01}}, 4);
  v4.image_version = {5, 4, 2};
  v4.ffv = {8, 1, 9, 5};
  fx::IltFile v3 = v4;
  // The family version set above is still in the description, yet the version 3 row expects four
  // zeros for it: only the version 4 row gets one back.
  v3.version = 3;
  // One megabyte reaches beyond the block's place at 0xBFFC0, so this file is long enough but
  // holds no block, which counts as version 0.0.0 with status 0. The 0x1000-byte file cannot reach
  // that place and gives 2.
  Bytes plain(0x100000, 0xFF);
  struct Row {
    const char* what;
    std::string path;
    int rc;
    std::array<int, 3> mbi;
    std::array<int, 4> ffv;  // major, minor, build, sub-minor
    const char* text;
  } const rows[] = {
      {"table version 4", write("v4.bin", v4.bytes()), 0, {5, 4, 2}, {8, 1, 9, 5}, "05.04.02"},
      {"table version 3", write("v3.bin", v3.bytes()), 0, {5, 4, 2}, {0, 0, 0, 0}, "05.04.02"},
      {"no table, no block", write("plain.bin", plain), 0, {0, 0, 0}, {0, 0, 0, 0}, "00.00.00"},
      {"block at 0xBFFC0", write("mbv.bin", fx::MultibootFile::of({3, 10, 7}).bytes()), 0, {3, 10, 7},
       {0, 0, 0, 0}, "03.10.07"},
      {"too short for the block", write("short.bin", Bytes(0x1000, 0xFF)), 2, {0, 0, 0}, {0, 0, 0, 0}, ""},
      {"missing file", dir_.file("none.bin"), 1, {0, 0, 0}, {0, 0, 0, 0}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MultibootVersions v{};
    // Every field starts out non-zero, so the zeros expected below prove that the reader clears
    // them, even for a missing or too short file.
    std::memset(&v, 0x77, sizeof v);
    EXPECT_EQ(getImageVersionInFromFile(r.path.c_str(), &v), r.rc);
    EXPECT_EQ(v.NewMultibootVersionMajor, r.mbi[0]);
    EXPECT_EQ(v.NewMultibootVersionMinor, r.mbi[1]);
    EXPECT_EQ(v.NewMultibootVersionSubMinor, r.mbi[2]);
    EXPECT_EQ(v.NewFFVVersionMajor, r.ffv[0]);
    EXPECT_EQ(v.NewFFVVersionMinor, r.ffv[1]);
    EXPECT_EQ(v.NewFFVVersionBuild, r.ffv[2]);
    EXPECT_EQ(v.NewFFVVersionSubMinor, r.ffv[3]);
    char text[16] = "";
    EXPECT_EQ(RetrieveFirmwareMBImageVersionFromFile(r.path.c_str(), text, sizeof text), r.rc);
    EXPECT_STREQ(text, r.text);
  }
  char text[4] = "";
  EXPECT_EQ(RetrieveFirmwareMBImageVersionFromFile(dir_.file("v4.bin").c_str(), text, 0), 135);
  EXPECT_EQ(getImageVersionInFromFile(dir_.file("v4.bin").c_str(), nullptr), 135);
  MultibootVersions v{};
  // The same file gives 0 through getImageVersionInFromFile; this narrower reader reports the
  // absent block as 1201.
  EXPECT_EQ(getMBImageVersionInFirmwareFromFile(dir_.file("plain.bin").c_str(), &v), 1201);
  const Bytes block = fx::MultibootFile::of({1, 2, 3}).bytes();
  // The check takes a pointer to the block itself, not to the file's start. It answers 1 for a
  // match and 0 for none, so its 1 is not an error code; null gives 27.
  EXPECT_EQ(isCorrectFirmwareMBImage(block.data() + 0xBFFC0, 0), 1);
  EXPECT_EQ(isCorrectFirmwareMBImage(plain.data(), 0), 0);
  EXPECT_EQ(isCorrectFirmwareMBImage(nullptr, 0), 27);
}

TEST(OptromKeywordReaders, VersionTextsTable) {
  struct Row {
    const char* text;
    std::array<int, 3> firmware;  // "V3"
    std::array<int, 3> package;   // "RM", "VV", "V9", "VA": at the dots, else digit pairs
  } const rows[] = {
      {"8.07.00", {8, 7, 0}, {8, 7, 0}},
      {"005.006.007", {5, 6, 7}, {5, 6, 7}},
      {"09.08.02", {9, 8, 2}, {9, 8, 2}},
      {"v03.04.15", {0, 4, 15}, {3, 4, 15}},
  };
  // The last row separates the two parsers: a leading 'v' turns the firmware reader's first number
  // into 0, while the package reader skips it and finds 3.
  for (const Row& r : rows) {
    std::uint8_t a = 99, b = 99, c = 99;
    ::zv::optrom::parse_firmware_text(r.text, a, b, c);
    EXPECT_EQ((std::array<int, 3>{a, b, c}), r.firmware) << r.text;
    ::zv::optrom::parse_package_version(r.text, a, b, c);
    EXPECT_EQ((std::array<int, 3>{a, b, c}), r.package) << r.text;
  }
  // The package texts of the boards: the Fibre Channel boards' one-digit
  // majors and the maker's texts around them, the converged boards' digits.
  const struct {
    const char* text;
    std::array<int, 3> package;
  } packages[] = {
      {"3.10.07", {3, 10, 7}},        {"MBI 3.10.07 ZV27", {3, 10, 7}}, {"ZV27 MBI 9.10.1", {9, 10, 1}},
      {"050451", {5, 4, 51}},         {"5.6", {5, 6, 0}},               {"", {0, 0, 0}},
      {"v1.300.2", {1, 255, 2}},
  };
  // Without dots the digits are taken in pairs, so 050451 is 5, 4, 51. The 27 in "ZV27 MBI 9.10.1"
  // is passed over for the dotted number, a missing third number is 0, and 300 is held at 255
  // instead of wrapping to 44. Starting from 99 shows that an empty text does set all three to 0.
  for (const auto& p : packages) {
    std::uint8_t a = 99, b = 99, c = 99;
    ::zv::optrom::parse_package_version(p.text, a, b, c);
    EXPECT_EQ((std::array<int, 3>{a, b, c}), p.package) << p.text;
  }
  std::uint8_t a = 9, b = 9, c = 9;
  ::zv::optrom::parse_firmware_text("", a, b, c);
  EXPECT_EQ((std::array<int, 3>{a, b, c}), (std::array<int, 3>{9, 9, 9})) << "an empty V3 leaves the fields";
  ::zv::optrom::parse_two_fields("07.05", a, b);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 5);
}

// The sign tells how the new version stands to the existing one: negative for older, 0 for equal,
// positive for newer. Two digits per number are what put 3.9 before 3.10. A null argument also
// gives 0, so a caller cannot tell it from equal versions.
TEST(OptromKeywordReaders, ComparisonOfMultibootTexts) {
  MultibootVersions v{};
  v.ExistingMultibootVersionMajor = 3;
  v.ExistingMultibootVersionMinor = 10;
  v.NewMultibootVersionMajor = 3;
  v.NewMultibootVersionMinor = 9;
  EXPECT_LT(CompareCNAFlashImageVersion(&v), 0) << "030900 before 031000";
  v.NewMultibootVersionMinor = 10;
  EXPECT_EQ(CompareCNAFlashImageVersion(&v), 0);
  v.NewMultibootVersionSubMinor = 1;
  EXPECT_GT(CompareCNAFlashImageVersion(&v), 0);
  EXPECT_EQ(CompareCNAFlashImageVersion(nullptr), 0);
}

// A host of boards whose VPD the driver keeps (chip code 13), each with the
// VPD a test needs, and a 25xx board whose firmware area names its package.
class OptromAdapterVersions : public EngineHosts {
 protected:
  std::string vpd_file(const std::string& name, const std::vector<VpdKeyword>& keys) {
    VpdImage v;
    v.id = "ZV8152";
    v.read_only = keys;
    const Bytes b = v.bytes();
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
  }
  // The three boards cover three sources: c0 has a full set of keywords but neither VV nor V9, d0
  // has only V3, and e0 is given no VPD file, its package version coming from the simulated flash.
  // The host must be in use before rebuild(), because listed() finds ports in the rebuilt engine.
  void SetUp() override {
    EngineHosts::SetUp();
    using zvsim::fixtures::Adapter;
    using zvsim::fixtures::Function;
    Function with = Function::fc("c0", "20:00:02:5a:1e:c0:00:00", "21:00:02:5a:1e:c0:00:00");
    with.set("vpd_image", vpd_file("with.bin", {VpdKeyword::text("V1", "07.05"), VpdKeyword::text("V3", "8.07.00"),
                                               VpdKeyword::text("V4", "03.64"), VpdKeyword::text("V5", "04.12"),
                                               VpdKeyword::text("RM", "v03.04.15"),
                                               VpdKeyword::text("VA", "08.01.09")}));
    Function without = Function::fc("d0", "20:00:02:5a:1e:d0:00:00", "21:00:02:5a:1e:d0:00:00");
    without.set("vpd_image", vpd_file("without.bin", {VpdKeyword::text("V3", "005.006.007")}));
    Adapter a("ZVC0000001", "ZV8152");
    a.device(0x8432).subsystem(0x0101).pci("0000:51:00").add(with);
    Adapter b("ZVD0000001", "ZV8152");
    b.device(0x8432).subsystem(0x0101).pci("0000:52:00").add(without);
    Function f25 = Function::fc("e0", "20:00:02:5a:1e:e0:00:00", "21:00:02:5a:1e:e0:00:00");
    Adapter c("ZVE0000001", "ZV2562");
    c.device(0x2532).subsystem(0x0141).pci("0000:53:00").add(f25);
    c.set("profile", "25xx").set("versions", zvsim::fixtures::Json{{"multiboot", "5.4.2"}});
    zvsim::fixtures::HostDescription d;
    d.add(a).add(b).add(c).fc_port("c0", 30).fc_port("d0", 31).fc_port("e0", 32);
    use(d);
    rebuild();
  }
};

TEST_F(OptromAdapterVersions, FromTheVpdAndFromTheFirmwareArea) {
  SDMDevice* with = listed("21:00:02:5a:1e:c0:00:00");
  SDMDevice* without = listed("21:00:02:5a:1e:d0:00:00");
  SDMDevice* p25 = listed("21:00:02:5a:1e:e0:00:00");
  ASSERT_TRUE(with != nullptr && without != nullptr && p25 != nullptr);

  MultibootVersions v{};
  // The values tell the keywords apart: V1 07.05 is EFI, V3 8.07.00 the RISC firmware, V4 03.64
  // the BIOS, V5 04.12 FCode and VA 08.01.09 the family version.
  EXPECT_EQ(GetExistingCNAFlashImageVersions(with, &v), 0);
  EXPECT_EQ(v.ExistingEFIVersionMajor, 7);
  EXPECT_EQ(v.ExistingEFIVersionMinor, 5);
  EXPECT_EQ(v.ExistingRiscFwVersionMajor, 8) << "seven characters: cut at the points";
  EXPECT_EQ(v.ExistingRiscFwVersionMinor, 7);
  EXPECT_EQ(v.ExistingRiscFwVersionSubMinor, 0);
  EXPECT_EQ(v.ExistingBiosVersionMajor, 3);
  EXPECT_EQ(v.ExistingBiosVersionMinor, 64);
  EXPECT_EQ(v.ExistingFCodeVersionMinor, 12);
  EXPECT_EQ(v.ExistingMultibootVersionMajor, 3) << "RM without VV";
  EXPECT_EQ(v.ExistingMultibootVersionMinor, 4);
  EXPECT_EQ(v.ExistingMultibootVersionSubMinor, 15);
  EXPECT_EQ(v.ExistingFFVVersionMajor, 8);
  EXPECT_EQ(v.ExistingFFVVersionMinor, 1);
  EXPECT_EQ(v.ExistingFFVVersionBuild, 9);

  MultibootVersions w{};
  // 42 marks a field nobody wrote. The package version is reset to 0 when its keywords are
  // missing, the family version is left alone, and V3 is still filed although the call returns
  // 164. A failing status therefore does not mean an untouched structure.
  w.ExistingFFVVersionMajor = 42;
  w.ExistingMultibootVersionMajor = 42;
  EXPECT_EQ(GetExistingCNAFlashImageVersions(without, &w), 164) << "the V9 lookup's status";
  EXPECT_EQ(w.ExistingMultibootVersionMajor, 0);
  EXPECT_EQ(w.ExistingRiscFwVersionMajor, 5);
  EXPECT_EQ(w.ExistingRiscFwVersionSubMinor, 7);
  EXPECT_EQ(w.ExistingFFVVersionMajor, 42) << "no VA leaves the family version";
  EXPECT_EQ(GetExistingCNAFlashImageVersions(nullptr, &w), 8);

  // The 25xx board's firmware area carries "ZMBV" and its package version.
  MultibootVersions f{};
  EXPECT_EQ(GetExistingCNAFlashImageVersions(p25, &f), 0);
  EXPECT_EQ(f.ExistingMultibootVersionMajor, 5);
  EXPECT_EQ(f.ExistingMultibootVersionMinor, 4);
  EXPECT_EQ(f.ExistingMultibootVersionSubMinor, 2);
  char text[64] = "";
  EXPECT_EQ(RetrieveFirmwareMBImageVersionFromAdapter(p25, text, sizeof text), 0);
  // The major number is not padded here, whereas the same version read from a file is 05.04.02, so
  // the two texts cannot be compared as strings.
  EXPECT_STREQ(text, "5.04.02") << "the adapter's form";
  char mbi[7] = "";
  EXPECT_EQ(RetrieveMBIVersionFromAdapter(with, mbi, 6), 0);
  EXPECT_STREQ(mbi, "030415") << "RM's digits, six copied into a terminated buffer";
  Capture c;
  EXPECT_EQ(DisplayMBImageVersionFromAdapter(with), 0);
  EXPECT_EQ(DisplayMBImageVersionFromAdapter(p25), 0);
  EXPECT_NE(DisplayMBImageVersionFromAdapter(without), 0);
  const std::string out = c.take();
  EXPECT_THAT(out, ::testing::HasSubstr("030415\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("5.04.02\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Unable to read multiboot version of HBA instance "));
  // Its document fails too, with the words of the text: before, it held an
  // empty version under a status of success.
  bXmlOutPut = 1;
  Capture x;
  EXPECT_NE(DisplayMBImageVersionFromAdapter(without), 0);
  // The output mode is a global: it goes back to text before anything else runs.
  bXmlOutPut = 0;
  const std::string document = x.take();
  EXPECT_THAT(document, ::testing::HasSubstr("<Status> 1 </Status>"));
  EXPECT_THAT(document, ::testing::HasSubstr("<ErrorMsg> Unable to read multiboot version of HBA instance "));
  EXPECT_THAT(document, ::testing::Not(::testing::HasSubstr("<MBIVersion>")));

  // Before an update: the same version, a newer one, a file without table.
  fx::IltFile same = optromtest::table({{0x01}});
  // Equal to the v03.04.15 in the RM keyword of the first board, which makes this the "same
  // version" case; 3.5.0 is then newer, as 030500 comes after 030415.
  same.image_version = {3, 4, 15};
  fx::IltFile newer = same;
  newer.image_version = {3, 5, 0};
  const auto write = [&](const char* name, const Bytes& b) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
  };
  const std::string same_path = write("same.bin", same.bytes()), newer_path = write("newer.bin", newer.bytes()),
                    plain_path = write("plain.bin", Bytes(64, 0xFF));
  MultibootVersions u{};
  EXPECT_EQ(GetFlashImageVersionPreUpdateInfo(with, same_path.c_str(), &u), 0);
  // Cleared between calls so that versions filed by one call cannot influence the next decision.
  // The results are 0 for the same version, 1 for a newer file, -2 for a file without a table and
  // -1 for one that cannot be opened.
  u = {};
  EXPECT_EQ(GetFlashImageVersionPreUpdateInfo(with, newer_path.c_str(), &u), 1);
  u = {};
  EXPECT_EQ(GetFlashImageVersionPreUpdateInfo(with, plain_path.c_str(), &u), -2);
  EXPECT_EQ(GetFlashImageVersionPreUpdateInfo(with, dir_.file("none.bin").c_str(), &u), -1);
}

TEST_F(OptromAdapterVersions, AFirmwareAreaThatFailsToReadGivesNoVersion) {
  SDMDevice* p25 = listed("21:00:02:5a:1e:e0:00:00");
  ASSERT_NE(p25, nullptr);
  // The region's size and its trial read answer; the read of the region
  // itself then fails.
  const std::uint64_t before = zvsim::Faults::calls(zvsim::Channel::fc, 21);
  // This query is a rehearsal: it counts the requests needed to size the region. The count is
  // handed to the fault as the number to let through, so the test does not depend on a fixed
  // figure, but it does rely on the version reader sizing the region the same way first.
  std::uint32_t size = 0;
  ASSERT_EQ(GetOptionROMRegionSize(p25, SDM_OPT_ROM_REGION_FW, &size), 0);
  const auto sized = static_cast<std::uint32_t>(zvsim::Faults::calls(zvsim::Channel::fc, 21) - before);
  zvsim::Faults::set(zvsim::Channel::fc, 21, {0, EXT_STATUS_INVALID_REQUEST, {}, sized, false, 1});

  MultibootVersions v{};
  // A non-zero start value shows that the failed read left the field alone, rather than setting it
  // to 0.
  v.ExistingMultibootVersionMajor = 9;
  EXPECT_EQ(getMBImageVersionInFirmwareFromAdapter(p25, &v), 36) << "not 0.0.0 under a status of success";
  EXPECT_EQ(v.ExistingMultibootVersionMajor, 9) << "no version filed";
  // The read answers again: the same adapter reads 5.4.2.
  char text[64] = "";
  EXPECT_EQ(RetrieveFirmwareMBImageVersionFromAdapter(p25, text, sizeof text), 0);
  EXPECT_STREQ(text, "5.04.02");
  // Faults are shared state outside the fixture, so they are cleared here to keep this one from
  // reaching a later test.
  zvsim::Faults::reset();
}

}  // namespace
