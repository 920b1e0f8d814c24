// The area template parser on files alone: line classification per area,
// field widths and bit packing, and the feature-configuration builder's
// identity, signature and checksum rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fcmodel/devicedb.h"
#include "mfgcfg/areas/areaparser.h"
#include "mfgcfg/mpi/template.h"
#include "tempdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The identity the reader below reports for the board. Templates are checked against this pair,
// and a zero device ID in one is filled from it.
constexpr std::uint16_t kVendor = 0x1E5A;
constexpr std::uint16_t kDevice = 0x0242;

// Ignores the device and gives the same pair for each one, so the identity rules can be tested
// without hardware.
zvmpi::SubsystemIds board_ids(SDMDevice*) { return {kVendor, kDevice}; }

// The parsers take a writable line, so the text is copied first; the zeroed buffer and the size
// less one keep it terminated. The type is then read through the feature area's getter for all
// three parsers, which share that state.
int classify(int (*parse)(char*), const std::string& text) {
  char line[300] = {};
  std::strncpy(line, text.c_str(), sizeof line - 1);
  parse(line);
  return getFeatureCfgDataType();
}

TEST(AreaParser, EachAreaClassifiesByItsOwnKeywordsIgnoringCase) {
  // The expected type joins a keyword flag with a number or character flag. Keywords belong to an
  // area: "Personality Control" is a plain number to the user information parser. Without a
  // bracket only the keyword flag remains, and a line starting with ';' after blanks is unknown
  // even if it names a checksum.
  const struct {
    int (*parse)(char*);
    const char* line;
    int type;
  } cases[] = {
      {parseFeatureCfgDataType, "FCFG SIGNATURE [0-FFFFFFFFh] = 47434647\r\n", FC_TYPE_SIGNATURE_ID | FC_TYPE_NUM},
      // The keyword's own trailing blank: no blank, no signature.
      {parseFeatureCfgDataType, "FCFG Signature[0-FFFFFFFFh] = 1\r\n", FC_TYPE_NUM},
      {parseFeatureCfgDataType, "Personality Control checksum [0-FFh] = 1\r\n", FC_TYPE_CHECKSUM | FC_TYPE_NUM},
      {parseFeatureCfgDataType, "Update Version [0-FFh] = 1\r\n", FC_TYPE_UPDATE_VERSION | FC_TYPE_NUM},
      {parseUserInfoDataType, "Signature [0-FFFFFFFFh] = 5A5A5A5A\r\n", UI_TYPE_SIGNATURE_ID | UI_TYPE_NUM},
      {parseUserInfoDataType, "file version subminor [0-FFh] = 1\r\n", UI_TYPE_SUBMINOR_VERSION | UI_TYPE_NUM},
      {parseUserInfoDataType, "Personality Control [0-FFh] = 1\r\n", UI_TYPE_NUM},
      {parseActiveCfgDataType, "NPAR VLAN Tag [0-FFFh] = 1\r\n", AC_TYPE_NPAR_VLAN_TAG | AC_TYPE_NUM},
      {parseActiveCfgDataType, "Min Bandwidth [0-64h] = 1\r\n", AC_TYPE_MIN_BANDWIDTH | AC_TYPE_NUM},
      {parseActiveCfgDataType, "  Name [ \"4\"] = \"ABCD\"\r\n", AC_TYPE_CHAR},
      {parseActiveCfgDataType, "Checksum only\r\n", AC_TYPE_CHECKSUM},
      {parseActiveCfgDataType, " ; Checksum [0-FFh] = 0\r\n", AC_TYPE_UNKNOWN},
      {parseActiveCfgDataType, "Short [1]\n", AC_TYPE_UNKNOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(classify(c.parse, c.line), c.type) << c.line;
  EXPECT_EQ(isBirchFeatureCfgSignature(0x47434647), 1);
  EXPECT_EQ(isBirchUserInfoAreaSignature(0x5A5A5A5A), 1);
  EXPECT_EQ(isBirchActiveConfigAreaSignature(0xFADEFADE), 1);
  // The user information signature is a valid one, but not for this area.
  EXPECT_EQ(isBirchActiveConfigAreaSignature(0x5A5A5A5A), 0);
}

// Packs lines the way a builder does, with each field starting at the bit where the last one
// ended. A refused value gives the single byte 0xEE, which no accepted row expects.
Bytes pack(const std::vector<std::string>& lines) {
  Bytes out;
  std::uint8_t pending = 0;
  int pendingBits = 0;
  for (const std::string& text : lines) {
    char line[300] = {};
    std::strncpy(line, text.c_str(), sizeof line - 1);
    const int position = parseFeatureCfgDataType(line);
    const int width = getFeatureCfgDataNumSize(line, position);
    // The unfinished byte and its bit count go in with each field, since the parser needs them to
    // place the new value above the bits already used.
    const int n = getFeatureCfgDataNumBufSize(line, width, pending, pendingBits);
    if (n < 0) return {0xEE};
    std::uint8_t bytes[512];
    getFeatureCfgDataNum(bytes);
    const int used = getFeatureCfgDataNumBufUsed();
    // With bits left over, the last byte is still open, so it is held back and passed on as
    // pending. Low nibble 5 outputs nothing and leaves 0x05 with 4 bits; high nibble A then
    // completes it as 0xA5.
    out.insert(out.end(), bytes, bytes + (used > 0 ? n - 1 : n));
    pending = used > 0 ? bytes[n - 1] : 0;
    pendingBits = used;
  }
  return out;
}

TEST(AreaParser, WidthsComeFromTheBoundAndValuesPackLowBitsFirst) {
  char line[] = "Field [0-3] = 1\r\n";
  // The width is the number of bits the maximum needs: 3 takes two bits, 1 takes one, and FFFFh
  // takes sixteen.
  EXPECT_EQ(getFeatureCfgDataNumSize(line, parseFeatureCfgDataType(line)), 2);
  char one[] = "Field [0-1] = 1\r\n";
  EXPECT_EQ(getFeatureCfgDataNumSize(one, parseFeatureCfgDataType(one)), 1);
  char hex[] = "Field [0-FFFFh] = 1\r\n";
  EXPECT_EQ(getFeatureCfgDataNumSize(hex, parseFeatureCfgDataType(hex)), 16);
  // The five-byte row is 3 + 32 + 5 bits. F0000001h moved up by three bits and joined with 5 is
  // 78000000Dh, stored low byte first as 0D 00 00 80 07. Three bits hold at most 7, so 8 is
  // refused. Hex may carry the suffix h but not the prefix 0x.
  const struct {
    std::vector<std::string> lines;
    Bytes bytes;
  } cases[] = {
      {{"Low nibble [0-Fh] = 5\r\n", "High nibble [0-Fh] = A\r\n"}, {0xA5}},
      // A value is never read as 0, wrapped, or cut to its field's bytes.
      {{"Prefixed [0-FFh] = 0x10\r\n"}, {0xEE}},
      {{"Suffixed [0-FFh] = 10h\r\n"}, {0x10}},
      {{"Too wide [0-FFh] = 1234\r\n"}, {0xEE}},
      {{"Past 32 bits [0-FFFFFFFFh] = 100000000h\r\n"}, {0xEE}},
      {{"Three bits [0-7] = 8\r\n"}, {0xEE}},
      // A 32-bit field that starts inside a byte keeps its top bits.
      {{"Three bits [0-7] = 5\r\n", "Word [0-FFFFFFFFh] = F0000001h\r\n", "Five bits [0-1Fh] = 0\r\n"},
       {0x0D, 0x00, 0x00, 0x80, 0x07}},
      // A partial byte still pending at the end is lost.
      {{"Byte [0-FFh] = 7\r\n", "Three bits [0-7] = 5\r\n"}, {0x07}},
      {{"No digits [0-FFh] = \r\n"}, {0xEE}},
  };
  for (const auto& c : cases) EXPECT_EQ(pack(c.lines), c.bytes) << c.lines.front();
}

// Writes templates to a temporary directory and runs the feature builder on them. The subsystem
// reader is global, so it is set for each test and reset afterwards.
class FeatureCfgBuild : public testing::Test {
 protected:
  void SetUp() override { zvmpi::set_subsystem_ids_reader(board_ids); }
  void TearDown() override { zvmpi::set_subsystem_ids_reader(nullptr); }
  // Starts from an empty record, so the chip's device ID is the only thing a builder can go by.
  // The pointer is to a member that the next call overwrites.
  SDMDevice* port(std::uint16_t deviceId) {
    device_ = SDMDevice{};
    device_.DeviceChipProperty.DeviceID = deviceId;
    return &device_;
  }
  int build(std::uint16_t deviceId, const std::vector<std::string>& lines, Bytes& area, int size = 256) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    // The counter gives each template its own path, so several builds in one test do not share a
    // file.
    const std::string path = dir_.file("t" + std::to_string(++n_) + ".dat");
    zvtest::write_file(path, text);
    // Four guard bytes follow the size given to the builder, and everything starts as 0xEE, so a
    // byte that was not written can be recognised.
    area.assign(static_cast<std::size_t>(size) + 4, 0xEE);
    return updateFeatureCfgBuffer(port(deviceId), path.c_str(), area.data(), size, 0xA6);
  }
  // The fields make 16 bytes: signature at 0, vendor at 4, device at 6, one control byte at 8,
  // three reserved bytes at 9 and the checksum at 12. The template's checksum is 0 and the builder
  // fills it in.
  static std::vector<std::string> feature(const std::string& signature, const std::string& vendor,
                                          const std::string& device, bool checksum = true) {
    std::vector<std::string> t = {"FCFG Signature [0-FFFFFFFFh] = " + signature,
                                  "Subsystem Vendor ID [0-FFFFh] = " + vendor,
                                  "Subsystem Device ID [0-FFFFh] = " + device, "Personality Control [0-FFh] = 2",
                                  "Reserved [0-FFFFFFh] = 0"};
    if (checksum) t.push_back("Area Checksum [0-FFFFFFFFh] = 0");
    return t;
  }
  zvtest::TempDir dir_{"areas"};
  SDMDevice device_{};
  int n_ = 0;
};

TEST_F(FeatureCfgBuild, BuildsSealsAndChecksIdentityAndSignature) {
  Bytes a;
  ASSERT_EQ(build(0x8031, feature("47434647", "1E5A", "0"), a), 0);
  // The zero device ID takes the adapter's; the words sum to 0.
  EXPECT_EQ(a[6] | a[7] << 8, kDevice);
  std::uint32_t sum = 0;
  // Words are read low byte first and the sum wraps at 32 bits. The top byte is widened before its
  // shift, since as an int a value of 0x80 or more would reach the sign bit.
  for (int i = 0; i < 16; i += 4) sum += a[i] | a[i + 1] << 8 | a[i + 2] << 16 | std::uint32_t{a[i + 3]} << 24;
  EXPECT_EQ(sum, 0u);
  // The image ends at 16, so the first byte after it must keep its fill value even though the area
  // has room for 256.
  EXPECT_EQ(a[16], 0xEE);
  // Identity mismatches give 11, a wrong signature or a chip that is not accepted gives 35, and a
  // missing checksum field gives 15. A zero device ID passes on chip 0x8031 but not on 0x8001, and
  // the vendor is compared even when the template has no device field.
  const struct {
    const char* what;
    std::uint16_t chip;
    std::vector<std::string> lines;
    int rc;
  } cases[] = {
      {"zero device on another chip", 0x8001, feature("47434647", "1E5A", "0"), 11},
      {"vendor differs", 0x8031, feature("47434647", "1077", "242"), 11},
      {"vendor differs, no device field", 0x8031,
       {"FCFG Signature [0-FFFFFFFFh] = 47434647", "Subsystem Vendor ID [0-FFFFh] = 1077",
        "Area Checksum [0-FFFFFFFFh] = 0"},
       11},
      {"wrong signature", 0x2031, feature("47434648", "1E5A", "242"), 35},
      {"no checksum field", 0x8041, feature("47434647", "1E5A", "242", false), 15},
      {"dorrit never accepts", 0x2261, feature("47434647", "1E5A", "242"), 35},
  };
  for (const auto& c : cases) EXPECT_EQ(build(c.chip, c.lines, a), c.rc) << c.what;
  // Fields past the area are refused before anything of them is written.
  EXPECT_EQ(build(0x8031, feature("47434647", "1E5A", "242"), a, 10), 15);
  // With room for 10 bytes, the field at offset 9 would run to 12. The guard byte at 10 shows that
  // none of it got past the end.
  EXPECT_EQ(a[10], 0xEE);
  // No device gives 8, and a template that cannot be opened gives 1.
  EXPECT_EQ(updateFeatureCfgBuffer(nullptr, "x", a.data(), 16, 0xA6), 8);
  EXPECT_EQ(updateFeatureCfgBuffer(port(0x8031), dir_.file("none").c_str(), a.data(), 16, 0xA6), 1);
}

// Adds the words of a range that must be a multiple of four bytes long. A sealed area gives 0
// because its checksum is the complement of the rest.
std::uint32_t sum32(const Bytes& a, int from, int to) {
  std::uint32_t sum = 0;
  for (int i = from; i < to; i += 4) sum += a[i] | a[i + 1] << 8 | a[i + 2] << 16 | std::uint32_t{a[i + 3]} << 24;
  return sum;
}

std::uint16_t sum16(const Bytes& a, int from, int to) {
  std::uint16_t sum = 0;
  // The operands are added as int, so the cast drops the carry at each step and keeps the sum at
  // 16 bits.
  for (int i = from; i < to; i += 2) sum = static_cast<std::uint16_t>(sum + (a[i] | a[i + 1] << 8));
  return sum;
}

using Builder = int (*)(SDMDevice*, const char*, std::uint8_t*, int, int);

// A numeric field without "-", or with a maximum of 0, has no width and
// writes nothing: the area is built as if the line were not there. A
// character size that overflows counts as 0, and its text is then refused:
// the file named four characters the area would never hold.
TEST_F(FeatureCfgBuild, FieldsOfNoSizeWriteNothing) {
  char overflow[] = "Name [\"99999999999\"] = \"ABCD\"\r\n";
  // The size is held at the largest int rather than wrapped, so it cannot come out as a small
  // number that looks valid.
  EXPECT_EQ(getFeatureCfgDataCharSize(overflow, parseFeatureCfgDataType(overflow)), 0x7FFFFFFF);
  char unbounded[] = "Unbounded field with no range [ ] = 0\r\n";
  EXPECT_EQ(getFeatureCfgDataNumSize(unbounded, parseFeatureCfgDataType(unbounded)), 0);
  // The build without the extra line is the reference for the rows below.
  Bytes plain;
  ASSERT_EQ(build(0x8031, feature("47434647", "1E5A", "242"), plain), 0);
  const struct {
    const char* line;
    int rc;
  } cases[] = {{"Unbounded field with no range [ ] = 0", 0},
               {"Zero maximum [0-0] = 5", 0},
               {"Name [\"99999999999\"] = \"ABCD\"", 15},
               {"Name [\"99999999999\"] = \"\"", 0}};
  for (const auto& c : cases) {
    std::vector<std::string> lines = feature("47434647", "1E5A", "242");
    // Position 3 is right after the device ID. A field that wrote even one byte would move the
    // control byte and the checksum behind it.
    lines.insert(lines.begin() + 3, c.line);
    Bytes a;
    EXPECT_EQ(build(0x8031, lines, a), c.rc) << c.line;
    // Compares the whole buffer, with the unwritten rest and the guard bytes. With empty quotes
    // the overflowing size does no harm, as there is no text to lose, and the build passes.
    if (c.rc == 0) EXPECT_EQ(a, plain) << c.line;
  }
}

// Does the same as build() for any of the builders, which share one signature, so that user
// information and active configuration templates can be run too.
class AreaBuild : public FeatureCfgBuild {
 protected:
  int run(Builder b, std::uint16_t deviceId, const std::vector<std::string>& lines, Bytes& area, int size = 256) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    const std::string path = dir_.file("u" + std::to_string(++n_) + ".dat");
    zvtest::write_file(path, text);
    area.assign(static_cast<std::size_t>(size) + 4, 0xEE);
    return b(port(deviceId), path.c_str(), area.data(), size, 0x80);
  }
};

TEST_F(AreaBuild, UserInfoChecksIdentityAndSignatureOnBirchAndNothingOnK7X) {
  // The fields lie at 0 signature, 4 spare word, 8 vendor, 10 device, 12 owner text and 16
  // checksum, 20 bytes in all or 16 without the checksum.
  const auto user = [](const std::string& sig, const std::string& vendor, bool checksum) {
    std::vector<std::string> t = {"Signature [0-FFFFFFFFh] = " + sig, "Spare word [0-FFFFFFFFh] = 0",
                                  "Subsystem Vendor ID [0-FFFFh] = " + vendor, "Subsystem Device ID [0-FFFFh] = 0",
                                  "Owner [\"4\"] = \"ZELV\""};
    if (checksum) t.push_back("Checksum [0-FFFFFFFFh] = 0");
    return t;
  };
  Bytes a;
  ASSERT_EQ(run(updateUserInfoBuffer, 0x8031, user("5A5A5A5A", "1E5A", true), a), 0);
  // Here the zero is kept, where the feature builder would put in the board's device ID.
  EXPECT_EQ(a[10] | a[11] << 8, 0) << "a zero device ID is written as 0";
  EXPECT_EQ(sum32(a, 0, 20), 0u);
  // Without a checksum field the seal goes to offset 4.
  ASSERT_EQ(run(updateUserInfoBuffer, 0x8031, user("5A5A5A5A", "1E5A", false), a), 0);
  EXPECT_EQ(sum32(a, 0, 16), 0u);
  // The template sets the spare word to 0, so a value other than 0 there must be the seal. A
  // template without a checksum field therefore needs that word free.
  EXPECT_NE(a[4] | a[5] << 8, 0);
  EXPECT_EQ(run(updateUserInfoBuffer, 0x8031, user("5A5A5A5A", "1077", true), a), 11);
  EXPECT_EQ(run(updateUserInfoBuffer, 0x8031, user("5A5A5A5B", "1E5A", true), a), 35);
  EXPECT_EQ(run(updateUserInfoBuffer, 0x8001, user("5A5A5A5A", "1E5A", true), a), 11) << "0 only on Birch and Cedar";

  // K7X: character fields write nothing, foreign IDs pass, the last four
  // bytes stay out of the sum.
  const std::vector<std::string> k7x = {"First [0-FFFFFFFFh] = 11111111", "Name [\"4\"] = \"ABCD\"",
                                        "Subsystem Vendor ID [0-FFFFh] = 1077", "Spare [0-FFFFh] = 0",
                                        "Checksum [0-FFFFFFFFh] = 0", "Tail [0-FFFFFFFFh] = 33333333"};
  ASSERT_EQ(run(updateUserInfoBufferForK7X, 0x8021, k7x, a), 0);
  EXPECT_EQ(a[4] | a[5] << 8, 0x1077);
  // The sum stops at 12, in front of the tail. The guard check at 16 also shows that the four name
  // characters were not added.
  EXPECT_EQ(sum32(a, 0, 12), 0u);
  EXPECT_EQ(a[16], 0xEE);
}

TEST_F(AreaBuild, ActiveConfigRecordsEachSumToZeroOverSixteenBitWords) {
  // One record is 12 bytes: 4 for the signature, 1 each for port and mask, and 2 each for the two
  // bandwidths and the checksum.
  const auto record = [](const std::string& sig, int port) {
    return std::vector<std::string>{"Signature [0-FFFFFFFFh] = " + sig, "Port Number [0-FFh] = " + std::to_string(port),
                                    "Config Bit Mask [0-FFh] = 3", "Max Bandwidth [0-FFFFh] = 64",
                                    "Min Bandwidth [0-FFFFh] = A", "Checksum [0-FFFFh] = 0"};
  };
  // Two records follow each other in one template, the second starting at byte 12 with its own
  // signature.
  std::vector<std::string> two = record("FADEFADE", 0);
  const auto second = record("FADEFADE", 1);
  two.insert(two.end(), second.begin(), second.end());
  Bytes a;
  ASSERT_EQ(run(updateActiveCfgBuffer, 0x2031, two, a), 0);
  // Each checksum covers its own record, so both halves must come to 0 separately and not just
  // together.
  EXPECT_EQ(sum16(a, 0, 12), 0) << "first record";
  EXPECT_EQ(sum16(a, 12, 24), 0) << "second record";
  EXPECT_EQ(a[24], 0xEE);
  ASSERT_EQ(run(updateActiveCfgBufferForK7X, 0x8021, two, a), 0);
  // For the K7X form the check covers all 24 bytes as one sum, not each record by itself.
  EXPECT_EQ(sum16(a, 0, 24), 0);
  // The same template that passed above is refused for its chip, and a signature that is off by
  // one gives the same code.
  EXPECT_EQ(run(updateActiveCfgBuffer, 0x8021, two, a), 35) << "the Birch form on a K7X chip";
  EXPECT_EQ(run(updateActiveCfgBuffer, 0x8041, record("FADEFADF", 0), a), 35);
  auto none = record("FADEFADE", 0);
  // Takes off the checksum line, which is the last one of the record, and leaves a record that
  // cannot be sealed.
  none.pop_back();
  EXPECT_EQ(run(updateActiveCfgBuffer, 0x8031, none, a), 15);
  // A one-byte checksum field would be sealed in front of itself.
  none.push_back("Checksum [0-FFh] = 0");
  // The seal is a 16-bit word that ends where the checksum field ends, so a one-byte field has no
  // room for it and is refused like a missing one.
  EXPECT_EQ(run(updateActiveCfgBuffer, 0x8031, none, a), 15);
}

}  // namespace
