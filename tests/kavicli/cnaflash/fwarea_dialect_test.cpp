// The firmware-area engine on files alone: signatures and checksums, the
// line dialect, the writer and the template lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/template.h"
#include "core/prefs.h"
#include "fwarea_rows.h"
#include "tempdir.h"
#include "zv/maker.h"

namespace {

using namespace fwareatest;

TEST(FwAreaSignatures, EachTestIsTrueOnlyForItsOwnConstant) {
  using Test = int (*)(std::uint32_t);
  const struct {
    Test test;
    std::uint32_t constant;
  } tests[] = {
      {isFirmwarePreloadFCImage, 0xCABA3821},   {isFirmwarePreloadFCoEImage, 0xCABA4821},
      {isBirchFirmwarePreloadImage, 0xCABA8030}, {isDorritFirmwarePreloadImage, 0x5041554C},
      {isSerdesImage, 0x5343465A},              {isDorritSerdesImage, 0x27534C55},
      {isBirchFJTableImage, 0x464A5400},        {isDorritFJTableImage, 0x504B474E},
      {isPEPBoardConfigImage, 0x5F4C545F},
  };
  for (const auto& t : tests) {
    for (const auto& other : tests)
      EXPECT_EQ(t.test(other.constant), &t == &other ? 1 : 0) << std::hex << t.constant << " vs " << other.constant;
    EXPECT_EQ(t.test(t.constant ^ 1), 0);
  }
  // The serdes signature is the little-endian value of the stored "ZFCS".
  const std::uint8_t stored[4] = {'Z', 'F', 'C', 'S'};
  std::uint32_t v = 0;
  std::memcpy(&v, stored, 4);
  EXPECT_EQ(isSerdesImage(v), 1);
}

TEST(FwAreaChecksums, ThirtyTwoBitSumsSealAndPadAPartialWord) {
  const std::uint8_t two[] = {1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(Compute32BitsChecksum(two, 8), 0xFFFFFFFDu);
  EXPECT_EQ(Compute32BitsChecksum(nullptr, 8), 0u);
  // Six bytes: the last word is 03 04 00 00, whatever follows in memory.
  const std::uint8_t odd[] = {1, 0, 0, 0, 3, 4, 0xEE, 0xEE};
  EXPECT_EQ(Compute32BitsChecksum(odd, 6), 0u - (1u + 0x0403u));

  std::uint16_t words[4] = {1, 2, 0xAAAA, 0xBBBB};
  // Length 8: one word summed, the seal in the second.
  EXPECT_EQ(Compute16BitsChecksum(words, 8), 0xFFFF);
  EXPECT_EQ(words[1], 0xFFFF);
  EXPECT_EQ(words[2], 0xAAAA);
  EXPECT_EQ(Compute16BitsChecksum(words, 3), 0);
  EXPECT_EQ(Compute16BitsChecksum(nullptr, 8), 0);
}

struct Classified {
  std::uint16_t type;
  int position;
};
Classified classify(const std::string& text) {
  char line[300] = {};
  std::strncpy(line, text.c_str(), sizeof line - 1);
  const int position = parseFwAreaDataType(line);
  return {getFwAreaDataType(), position};
}

TEST(FwAreaDialect, KeyPhrasesMatchAnywhereWithoutCaseInTableOrder) {
  const struct {
    const char* line;
    std::uint16_t type;
  } cases[] = {
      {"SUBSYSTEM VENDOR ID [0-FFFFh] = 1234\r\n", FA_TYPE_VENDOR_ID | FA_TYPE_NUM},
      {"subsystem device id [0-65535] = 1234\r\n", FA_TYPE_DEVICE_ID | FA_TYPE_NUM},
      // "checksum" is searched first.
      {"Signature checksum [0-FFFFFFFFh] = 0\r\n", FA_TYPE_CHECKSUM | FA_TYPE_NUM},
      {"File Version Minor_Submin [0-FFh] = 1\r\n", FA_TYPE_VERSION_MINOR_ID | FA_TYPE_NUM},
      {"file version major [0-FFh] = 1\r\n", FA_TYPE_VERSION_MAJOR_ID | FA_TYPE_NUM},
      {"File Version SubMinor [0-FFh] = 1\r\n", FA_TYPE_VERSION_SUBMINOR_ID | FA_TYPE_NUM},
      {"No of Serdes Entries [0-FFFFh] = 10\r\n", FA_TYPE_SERDES_NO_ENTRIES_ID | FA_TYPE_NUM},
      {"HostFECsupport [0-1] = 1\r\n", FA_TYPE_HOST_FEC_SUPPORT | FA_TYPE_NUM},
      {"16G Training enable [0-1] = 1\r\n", FA_TYPE_FEC_TRAINING_ENABLE | FA_TYPE_NUM},
      {"BB_SC_N enable [0-1] = 1\r\n", FA_TYPE_BB_SCN_ENABLE | FA_TYPE_NUM},
      // Serial number, length and BB_SC_N share one bit.
      {"BB_SC_N [0-Fh] = 1\r\n", FA_TYPE_BB_SCN | FA_TYPE_NUM},
      {"Length (DWORDS) [0-FFh] = 1\r\n", FA_TYPE_SERIAL | FA_TYPE_NUM},
      {"  Model Name [\"8\"] = \"ABCDEFGH\"\r\n", FA_TYPE_CHAR},
      {"Signature without a type\r\n", FA_TYPE_SIGNATURE_ID},
      {"  ; Checksum [0-FFh] = 0\r\n", FA_TYPE_UNKNOWN},
      // Ten characters with the line end: too short to be a field.
      {"Short [1]\n", FA_TYPE_UNKNOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(classify(c.line).type, c.type) << c.line;
  char* none = nullptr;
  parseFwAreaDataType(none);
  EXPECT_EQ(getFwAreaDataType(), FA_TYPE_UNKNOWN);

  // The hexadecimal-file classifier knows no key phrases; the board-config
  // one has its own, where "version" shadows the version numbers.
  char hex[] = "Signature [0-FFFFFFFFh] = 1\r\n";
  parseHex32DataType(hex);
  EXPECT_EQ(getHex32DataType(), FA_TYPE_NUM);
  char board[] = "Major Version Number [0-FFh] = 1\r\n";
  parseBirchBoardConfigDataType(board);
  EXPECT_EQ(getFwAreaDataType(), BC_TYPE_VERSION | BC_TYPE_NUM);
  char exclusive[] = "Feature_Exclusive bits [0-FFFFFFFFh] = 1\r\n";
  parseBirchBoardConfigDataType(exclusive);
  EXPECT_EQ(getFwAreaDataType(), BC_TYPE_FEATURE_EXCLUSIVE | BC_TYPE_NUM);
}

// Encodes the rows' numeric values in turn, as a walk does, and returns the
// bytes that are complete.
Bytes encode(const std::vector<std::string>& lines) {
  Bytes out;
  std::uint8_t pending = 0;
  int pendingBits = 0;
  for (const std::string& text : lines) {
    char line[300] = {};
    std::strncpy(line, text.c_str(), sizeof line - 1);
    const int position = parseFwAreaDataType(line);
    const int width = getFwAreaDataNumSize(line, position);
    const int n = getFwAreaDataNumBufSize(line, width, pending, pendingBits);
    if (n <= 0) return {0xEE, static_cast<std::uint8_t>(n)};
    std::uint8_t bytes[512];
    getFwAreaDataNum(bytes);
    const int used = getFwAreaDataNumBufUsed();
    out.insert(out.end(), bytes, bytes + (used > 0 ? n - 1 : n));
    pending = used > 0 ? bytes[n - 1] : 0;
    pendingBits = used;
  }
  return out;
}

TEST(FwAreaDialect, NumericValuesAreHexadecimalAndPackLittleEndianIntoTheirBits) {
  const Bytes refused = {0xEE, 0xFF};  // encode() of FA_ERROR_CODE
  const struct {
    std::vector<std::string> lines;
    Bytes bytes;
  } cases[] = {
      // The bound may be hexadecimal or decimal: both give 16 bits.
      {{"Subsystem Vendor ID [0-FFFFh] = 1234\r\n"}, {0x34, 0x12}},
      {{"Subsystem Vendor ID [0-65535] = 1234\r\n"}, {0x34, 0x12}},
      {{"Field of sixteen [0-FFFFh] = 1234h\r\n"}, {0x34, 0x12}},
      // Three bit fields complete one byte, then the next.
      {{"Bit field one [0-1] = 1\r\n", "Seven bits here [0-7Fh] = 3\r\n", "Eight bits here [0-FFh] = 7\r\n"},
       {0x07, 0x07}},
      {{"Full word field [0-FFFFFFFFh] = CABA3821\r\n"}, {0x21, 0x38, 0xBA, 0xCA}},
      // Blanks inside are skipped.
      {{"Spaced value [0-FFFFh] = 12 34\r\n"}, {0x34, 0x12}},
      // Refused: no digit, a value wider than the field, no field width, a
      // text that is no hexadecimal number (never read as 0).
      {{"Prefixed value [0-FFh] = 0x12\r\n"}, refused},
      {{"Negative value [0-FFh] = -1\r\n"}, refused},
      {{"Empty value [0-FFh] = \r\n"}, refused},
      {{"Too wide value [0-FFh] = 100\r\n"}, refused},
      {{"Nine digits [0-FFFFFFFFh] = 100000000\r\n"}, refused},
      {{"Bound past 32 [0-1FFFFFFFFh] = 1\r\n"}, refused},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.lines), c.bytes) << c.lines.front();
  // Character fields: the count has no cap; the value is taken only when it
  // has exactly that many characters.
  char line[] = "Model [\"100\"] = \"abc\"\r\n";
  const int position = parseFwAreaDataType(line);
  EXPECT_EQ(getFwAreaDataCharSize(line, position), 100);
  char name[] = "Name [ \"6\"] = \"ABCDEF\"\r\n";
  std::uint8_t out[8] = {};
  getFwAreaDataChar(name, 6, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "ABCDEF");
  std::uint8_t none[8] = {};
  getFwAreaDataChar(name, 5, none);
  EXPECT_EQ(none[0], 0);
}

TEST(FwAreaOffsets, CursorAdvancesByBytesAndBitsAndReadsBitsInBothOrders) {
  FwAreaOffset at{9, 9};
  initialize_FwAreaOffset(&at);
  EXPECT_EQ(at.byteOffset, 0);
  inc_FwAreaOffset(1, 5, &at);
  inc_FwAreaOffset(0, 6, &at);
  EXPECT_EQ(at.byteOffset, 2);
  EXPECT_EQ(at.bitOffset, 3);
  const std::uint8_t image[] = {0x00, 0x01, 0x08};
  FwAreaOffset one{1, 0};
  EXPECT_EQ(RetrieveFwAreaData(image, &one, 0, 1), 1);
  EXPECT_EQ(RetrieveFwAreaData(image, &one, 7, 0), 1);
  EXPECT_EQ(RetrieveFwAreaData(image, &one, 11, 1), 1);
}

class FwAreaWriter : public testing::Test {
 protected:
  std::string save(const std::vector<std::string>& lines, const Bytes& image, int* rc) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    const std::string tpl = dir_.file("t" + std::to_string(++n_) + ".dat");
    const std::string out = dir_.file("o" + std::to_string(n_) + ".dat");
    zvtest::write_file(tpl, text);
    *rc = WriteFwAreaBufferToFile(image.data(), tpl.c_str(), out.c_str(), 0x0242, 0x1E5A,
                                  static_cast<std::uint32_t>(image.size()));
    return zvtest::read_file(out);
  }
  zvtest::TempDir dir_{"fwarea"};
  int n_ = 0;
};

TEST_F(FwAreaWriter, WritesEachItemAsLabelTypeAndValueAndStopsOnABadLine) {
  int rc = -1;
  EXPECT_EQ(save({"; a comment", "Field [0-FFFFh] = 0"}, {0x10, 0x00}, &rc), "; a comment\r\nField [0-FFFFh] = 10\r\n");
  EXPECT_EQ(rc, 0);
  // Character fields: bytes below 32 as blanks, a leading 0 gives blanks.
  EXPECT_EQ(save({"Name [\"8\"] = \"\""}, {'A', 'B', 1, 'C', 'D', 0, 0, 0}, &rc),
            "Name [\"8\"] = \"AB CD   \"\r\n");
  EXPECT_EQ(save({"Name [\"8\"] = \"\""}, {0, 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, &rc), "Name [\"8\"] = \"        \"\r\n");
  // Bit fields come out of their bits; a 32-bit word little-endian.
  EXPECT_EQ(save({"Low [0-7h] = 0", "High [0-1Fh] = 0", "Word [0-FFFFFFFFh] = 0"}, {0xAD, 0x21, 0x38, 0xBA, 0xCA},
                 &rc),
            "Low [0-7h] = 5\r\nHigh [0-1Fh] = 15\r\nWord [0-FFFFFFFFh] = CABA3821\r\n");
  EXPECT_EQ(rc, 0);
  // The lower bound reads as hexadecimal: 20 is 32, above the upper 30.
  save({"Good [0-FFh] = 0", "Range [20-30] = 0", "Never [0-FFh] = 0"}, {1, 2, 3}, &rc);
  EXPECT_EQ(rc, 11);
  // A template describing more than the image stops too, without reading it.
  save({"Word [0-FFFFFFFFh] = 0"}, {1, 2}, &rc);
  EXPECT_EQ(rc, 11);
  // After a stopped save a good one goes through.
  EXPECT_EQ(save({"Field [0-FFh] = 0"}, {0xAB}, &rc), "Field [0-FFh] = AB\r\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(WriteFwAreaBufferToFile(nullptr, dir_.file("missing.dat").c_str(), dir_.file("x").c_str(), 0, 0, 4), 1);
}

TEST(FwAreaTemplates, LookupTakesTheSubsystemDirectoriesThenTheCommonOne) {
  zvtest::TempDir dir("fwinstall");
  char saved[512];
  std::snprintf(saved, sizeof saved, "%s", TCLIGetInstallationDir());
  TCLISetInstallationDir(dir.path().c_str(), static_cast<int>(dir.path().size()));
  const std::string defs = dir.path() + "/nvramdefs";
  zvtest::make_dirs(defs + "/x0242");
  zvtest::make_dirs(defs + "/x1077/x0242");
  zvtest::write_file(defs + "/x0242/fwarea.dat", "own");
  zvtest::write_file(defs + "/x1077/x0242/fwarea.dat", "other");
  zvtest::write_file(defs + "/serdes_table.dat", "common");
  char path[kFwAreaTemplatePath];
  EXPECT_EQ(FindFWAreaTemplateDir(path, 0x0242, zv::kMakerPciVendorId, FA_TEMPLATE_PRELOAD_25XX), 0);
  EXPECT_EQ(std::string(path), defs + "/x0242/fwarea.dat");
  EXPECT_EQ(FindFWAreaTemplateDir(path, 0x0242, 0x1077, FA_TEMPLATE_PRELOAD_25XX), 0);
  EXPECT_EQ(std::string(path), defs + "/x1077/x0242/fwarea.dat");
  EXPECT_EQ(FindFWAreaTemplateDir(path, 0x0242, 0x1077, FA_TEMPLATE_SERDES), 0);
  EXPECT_EQ(std::string(path), defs + "/serdes_table.dat");
  EXPECT_EQ(FindFWAreaTemplateDir(path, 0x0242, 0x1077, FA_TEMPLATE_FC_BOARD_CFG_27XX), 194);
  EXPECT_EQ(std::string(path), defs + "/fbc27xx.dat");
  EXPECT_EQ(FindFWAreaTemplateDir(path, 0x0242, 0x1077, 4), 194);
  TCLISetInstallationDir(saved, static_cast<int>(std::strlen(saved)));
}

}  // namespace
