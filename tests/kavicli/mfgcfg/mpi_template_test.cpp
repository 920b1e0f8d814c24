// The MPI template machinery on files alone: how lines are classified and
// read, how the walks pack fields into an image and what they refuse, the
// section checksums, the writer and its round trip, and the bit cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fcmodel/devicedb.h"
#include "mfgcfg/mpi/template.h"
#include "tempdir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both IDs have two different bytes, so byte order shows in an image: the vendor ID is stored as
// 5A 1E and the device ID as 42 02.
constexpr std::uint16_t kVendor = 0x1E5A;
constexpr std::uint16_t kDevice = 0x0242;
// The sections are 0x500 bytes at 0, 0x600 at 0x500 and 0x600 at 0xB00; 0x1100 is the smallest
// image that holds all three whole.
constexpr int kTable = 0x1100;

// The port is ignored, so the walks can compare and stamp IDs with a device structure that belongs
// to no board.
zvmpi::SubsystemIds board_ids(SDMDevice*) { return {kVendor, kDevice}; }

std::string lines(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) s += r + "\r\n";
  return s;
}

// These two rows fill the first eight bytes of an image, the signature as AA AA 55 55, so the
// fields that a test adds after them start at offset 8.
const std::string kSignature = "Signature [0-FFFFFFFFh] = 5555AAAAh";
const std::string kChecksum = "Header Checksum [0-FFFFFFFFh] = 0";

// Sums little-endian words modulo 2^32, which gives zero over a correctly stamped section; at + n
// must stay within the buffer and n must be divisible by four.
std::uint32_t word_sum(const Bytes& b, std::size_t at, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = at; i < at + n; i += 4)
    sum += b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<std::uint32_t>(b[i + 3]) << 24;
  return sum;
}

// The ID reader, the module buffer and the abort flag are global to the process, so they are put
// back after each test and one test cannot decide the result of the next.
class MpiTemplate : public testing::Test {
 protected:
  void SetUp() override { zvmpi::set_subsystem_ids_reader(board_ids); }
  void TearDown() override {
    zvmpi::set_subsystem_ids_reader(nullptr);
    FreeMpiBufferReadFromFile();
    g_AbortFlag = 0;
  }
  // The counter gives every call a new path, so a template, a data file and an output can exist
  // side by side in one test.
  std::string file(const std::string& text) {
    const std::string path = dir_.file("f" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    return path;
  }
  // Merges the rows into an image of size bytes filled with 0xEE, with four
  // guard bytes after it.
  int merge(const std::vector<std::string>& rows, Bytes& image, int size = kTable) {
    // Filling with 0xEE instead of zero lets a test tell a byte that was never written from one
    // that was written as zero.
    image.assign(static_cast<std::size_t>(size) + 4, 0xEE);
    return updateMpiBuffer(&device_, file(lines(rows)).c_str(), image.data(), size, MPI_CFG_REGION);
  }

  zvtest::TempDir dir_{"mfgcfg"};
  SDMDevice device_{};
  int files_ = 0;
};

TEST_F(MpiTemplate, LinesAreClassifiedByKeywordAnywhereIgnoringCaseAndByTheirType) {
  struct Case {
    const char* line;
    std::uint32_t type;
    // The index, counted after the leading blanks are gone, of the first non-blank character
    // behind the bracket. In "Any field [0-1]" the bracket is at 10 and the position is 11; in the
    // Name row a blank follows the bracket at 5, so it is 7. Without a type it is 0.
    int position;  // -1: not checked
  } const cases[] = {
      // "Checksum" is tried before "Version".
      {"Firmware Version Checksum [0-FFFFh] = 0\n", MPI_TYPE_CHECKSUM | MPI_TYPE_NUM, 27},
      {"SUBSYSTEM VENDOR ID [0-FFFFh] = 0\n", MPI_TYPE_VENDOR_ID | MPI_TYPE_NUM, 21},
      {"Any field [0-1] = 1 ; subsystem device id\n", MPI_TYPE_DEVICE_ID | MPI_TYPE_NUM, 11},
      {" \t Name [ \"8\"] = \"abcdefgh\"\n", MPI_TYPE_CHAR, 7},
      {"Signature but no type\n", MPI_TYPE_SIGNATURE_ID, 0},
      {"No keyword nor type\n", 0, 0},
      // Ten characters with the line end: too short to be a field.
      {"Short [1]\n", MPI_TYPE_UNKNOWN, 0},
      {"  ; Checksum [0-FFh] = 0\n", MPI_TYPE_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The parser edits the line it is given, so it needs a writable copy and not the literal.
    char line[128];
    std::snprintf(line, sizeof line, "%s", c.line);
    const int position = parseMpiDataType(line);
    // The type is not returned but kept by the module from the last parse, so it has to be read
    // before another line is parsed.
    EXPECT_EQ(getMpiDataType(), c.type);
    EXPECT_EQ(position, c.position);
    EXPECT_NE(line[0], ' ') << "leading blanks are removed in place";
  }
  EXPECT_EQ(parseMpiDataType(nullptr), 0);
  EXPECT_EQ(getMpiDataType(), MPI_TYPE_UNKNOWN);
}

TEST_F(MpiTemplate, RangesGiveWidthsAndDataValuesReadAsHexadecimal) {
  // The upper end of the range sets the width: 64h is 100 and needs 7 bits, 255 and FFh both need
  // 8. A range that cannot be read gives 0 bits instead of an error code.
  struct Width {
    const char* line;
    int bits;
  } const widths[] = {
      {"Field [0-1] = 0", 1},       {"Field [0-7] = 0", 3},     {"Field [0-255] = 0", 8},
      {"Field [0-FFh] = 0", 8},     {"Field [0-64h] = 0", 7},   {"Field [0-65535] = 0", 16},
      // Only a lower-case "h" marks hexadecimal here.
      {"Field [0-FFH] = 0", 0},     {"Field [5] = 0", 0},
  };
  for (const Width& w : widths) {
    char line[64];
    std::snprintf(line, sizeof line, "%s", w.line);
    // The parse has to come first, because the size function starts reading the range at the
    // position it returns.
    const int position = parseMpiDataType(line);
    EXPECT_EQ(getMpiAreaDataNumSize(line, position), w.bits) << w.line;
  }
  // Unlike the ends of a range, a data value is hexadecimal with or without the suffix: "10" is
  // stored as 0x10, not as ten. The result 1 is the number of bytes the value takes.
  struct Value {
    const char* data;
    int rc;
    std::uint8_t byte;
  } const values[] = {
      {"10", 1, 0x10}, {"1Fh", 1, 0x1F}, {"  a5  ", 1, 0xA5},
      // A text that is no hexadecimal number is refused, never stored as 0.
      {"0x10", MPI_ERROR_CODE, 0}, {"-1", MPI_ERROR_CODE, 0},
      {"", MPI_ERROR_CODE, 0}, {"1FF", MPI_ERROR_CODE, 0},  // nine bits do not fit eight
  };
  for (const Value& v : values) {
    const std::string line = std::string("Field [0-FFh] = ") + v.data + "\r\n";
    std::uint8_t out[4] = {};
    ASSERT_EQ(getMpiDataNumBufSize(line.c_str(), 8, 0, 0), v.rc) << v.data;
    // A refused value leaves nothing to fetch, so the checks below apply to accepted ones.
    if (v.rc < 0) continue;
    // The value waits in the module between the two calls; fetching it consumes it, which is why
    // the used count is 0 afterwards.
    getMpiDataNum(out);
    EXPECT_EQ(out[0], v.byte) << v.data;
    EXPECT_EQ(getMpiDataNumBufUsed(), 0);
  }
}

TEST_F(MpiTemplate, TheMergePacksFieldsLeastSignificantBitFirst) {
  // In the first case A = 5 takes bits 0 to 2, B = 2 takes bits 3 and 4 and adds 0x10, and C = 6
  // takes bits 5 to 7 and adds 0xC0, which makes 0xD5. The closing 0xEE in a row shows that the
  // merge stopped there.
  struct Case {
    const char* what;
    std::vector<std::string> fields;  // after signature and checksum
    int rc;
    Bytes at8;  // bytes from offset 8
  } const cases[] = {
      {"3, 2 and 3 bits", {"A [0-7] = 5", "B [0-3] = 2", "C [0-7] = 6"}, 0, {0xD5, 0xEE}},
      {"a partial byte at the end is never written", {"A [0-7] = 5", "B [0-3] = 2"}, 0, {0xEE}},
      {"a 16-bit value is little-endian", {"Word [0-FFFFh] = 1234h"}, 0, {0x34, 0x12, 0xEE}},
      {"a character field of its count", {"Name [\"3\"] = \"abc\"", "A [0-FFh] = 7"}, 0, {'a', 'b', 'c', 7}},
      // Never zeros where the file named a text.
      {"a text of the wrong length", {"Name [\"8\"] = \"abcdefg\""}, 15, {0xEE}},
      {"an empty text is the field's zeros", {"Name [\"3\"] = \"\"", "A [0-FFh] = 7"}, 0, {0, 0, 0, 7}},
      {"a value wider than its field", {"A [0-7] = 9", "B [0-1F] = 1"}, 15, {0xEE}},
      {"a numeric field without value", {"A [0-FFh] = ;"}, 15, {0xEE}},
      {"a character field beyond the scratch buffer", {"Name [\"600\"] = \"x\""}, 15, {0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a signature row the merge would answer 35 and hide the result the case is about.
    std::vector<std::string> rows = {kSignature, kChecksum};
    rows.insert(rows.end(), c.fields.begin(), c.fields.end());
    Bytes image;
    EXPECT_EQ(merge(rows, image), c.rc);
    EXPECT_EQ(Bytes(image.begin() + 8, image.begin() + 8 + static_cast<std::ptrdiff_t>(c.at8.size())), c.at8);
  }
}

TEST_F(MpiTemplate, TheMergeStampsChecksumsAndChecksSignatureAndSubsystemIds) {
  const std::vector<std::string> body = {"Subsystem Vendor ID [0-FFFFh] = FFFFh", "Subsystem Device ID [0-FFFFh] = 0242h",
                                         "Port 0 byte [0-FFh] = 77"};
  Bytes image;
  std::vector<std::string> rows = {kSignature, kChecksum};
  rows.insert(rows.end(), body.begin(), body.end());
  ASSERT_EQ(merge(rows, image), 0);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{0xAA, 0xAA, 0x55, 0x55}));
  EXPECT_EQ(Bytes(image.begin() + 8, image.begin() + 13), (Bytes{0x5A, 0x1E, 0x42, 0x02, 0x77}))
      << "0xFFFF takes the adapter's vendor ID; an equal device ID stays";
  EXPECT_EQ(word_sum(image, 0, 0x500), 0u);
  // The file describes only 13 bytes of the first section, yet the other two, still full of 0xEE,
  // sum to zero as well: the merge stamps every section of the image, not just those it has fields
  // for.
  EXPECT_EQ(word_sum(image, 0x500, 0x600), 0u);
  EXPECT_EQ(word_sum(image, 0xB00, 0x600), 0u);
  EXPECT_EQ(Bytes(image.begin() + kTable, image.end()), Bytes(4, 0xEE)) << "past the sections nothing changes";
  EXPECT_EQ(g_bFoundSignature, 0) << "cleared by a walk that succeeds";

  // Without a signature line everything is merged and summed, and still
  // refused.
  ASSERT_EQ(merge(body, image), 35);
  // Fields are placed by their order, not by their names: with no signature and checksum rows
  // ahead of it, the vendor ID lands at offset 0.
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{0x5A, 0x1E, 0x42, 0x02}));
  EXPECT_EQ(word_sum(image, 0, 0x500), 0u);

  // An ID that differs from the board's gives 11, and FFFEh shows that FFFFh alone stands for the
  // adapter's own. The last row is a well-formed signature, but not the one this region takes, and
  // is answered like a missing one.
  struct Refusal {
    std::vector<std::string> rows;
    int rc;
  } const refusals[] = {
      {{kSignature, "Subsystem Vendor ID [0-FFFFh] = 1234h"}, 11},
      {{kSignature, "Subsystem Device ID [0-FFFFh] = FFFEh"}, 11},
      {{"Signature [0-FFFFFFFFh] = 58424344h", kChecksum}, 35},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.rows.back());
    EXPECT_EQ(merge(r.rows, image), r.rc);
  }
}

TEST_F(MpiTemplate, AFileDescribingMoreThanTheImageStopsBeforeItsEnd) {
  Bytes image;
  EXPECT_EQ(merge({kSignature, kChecksum, "A [0-FFFFFFFFh] = 11111111h", "B [0-FFFFFFFFh] = 22222222h",
                   "C [0-FFFFFFFFh] = 33333333h"},
                  image, 16),
            15);
  // A and B end exactly at 16, so C is the first field without room. What was merged before the
  // refusal stays in the image; nothing is rolled back.
  EXPECT_EQ(Bytes(image.begin() + 8, image.begin() + 16), (Bytes{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}));
  EXPECT_EQ(Bytes(image.begin() + 16, image.end()), Bytes(4, 0xEE)) << "no byte past the image";
  // The name would run from 4 to 24 in an image of 16 bytes. It is refused whole, so even the part
  // that would fit is not written.
  EXPECT_EQ(merge({kSignature, "Name [\"20\"] = \"abcdefghijklmnopqrst\""}, image, 16), 15);
  EXPECT_EQ(Bytes(image.begin() + 4, image.end()), Bytes(16, 0xEE));
}

TEST_F(MpiTemplate, FilesThatCannotBeReadAreReportedBeforeAnyWalk) {
  Bytes image(kTable, 0);
  EXPECT_EQ(updateMpiBuffer(&device_, dir_.file("missing.dat").c_str(), image.data(), kTable, 0x41), 1);
  EXPECT_EQ(updateMpiBuffer(&device_, file("").c_str(), image.data(), kTable, 0x41), 13);
  // The file itself is readable here, so the 8 can only come from the null port.
  EXPECT_EQ(updateMpiBuffer(nullptr, file(lines({kSignature})).c_str(), image.data(), kTable, 0x41), 8);
  EXPECT_EQ(ValidateMpiBufferForSaveToFileOperation(&device_, file("").c_str(), image.data(), kTable, 0x41), 13);
  // This function takes the region code and the size before the path, unlike the two above, but
  // reports an unreadable file with the same codes.
  EXPECT_EQ(PopulateMpiBufferReadFromFile(&device_, 0x41, kTable, file("").c_str()), 13);
  EXPECT_EQ(PopulateMpiBufferReadFromFile(&device_, 0x41, kTable, dir_.file("missing.dat").c_str()), 1);
  EXPECT_EQ(GetMpiBufferReadFromFile(), nullptr);
}

TEST_F(MpiTemplate, ThePrepareWalkStampsIdsAndTextsAndKeepsTheAdaptersValues) {
  const std::string tmpl = file(lines({kSignature, kChecksum, "Subsystem Vendor ID [0-FFFFh] = 0",
                                       "Subsystem Device ID [0-FFFFh] = 0", "Value [0-FFh] = 0",
                                       "Name [\"4\"] = \"abcd\""}));
  Bytes image(kTable, 0x33);
  // This walk goes over an image read from an adapter: IDs come from the board and texts from the
  // template, while a number keeps the image's value. Offset 12 therefore stays 0x33 although the
  // template says 0.
  ASSERT_EQ(ValidateMpiBufferForSaveToFileOperation(&device_, tmpl.c_str(), image.data(), kTable, 0x41), 0);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), Bytes(4, 0x33)) << "the image's own signature stays";
  EXPECT_EQ(Bytes(image.begin() + 8, image.begin() + 17), (Bytes{0x5A, 0x1E, 0x42, 0x02, 0x33, 'a', 'b', 'c', 'd'}));
  EXPECT_EQ(word_sum(image, 0, 0x500), 0u);
  // The signature has to be named by the template; what the image holds at offset 0 does not
  // count, as the 0x33 bytes above were accepted.
  const std::string unsigned_template = file(lines({kChecksum, "Value [0-FFh] = 0"}));
  EXPECT_EQ(ValidateMpiBufferForSaveToFileOperation(&device_, unsigned_template.c_str(), image.data(), kTable, 0x41),
            35);
}

TEST_F(MpiTemplate, AnImageIsBuiltFromADataFileAloneIntoTheModuleBuffer) {
  const std::string data = file(lines({kSignature, kChecksum, "Value [0-FFh] = 5A"}));
  ASSERT_EQ(PopulateMpiBufferReadFromFile(&device_, 0x41, kTable, data.c_str()), 0);
  // The module owns this buffer. The pointer is good until the next build or free, so the bytes
  // are copied out before either happens.
  const std::uint8_t* built = GetMpiBufferReadFromFile();
  ASSERT_NE(built, nullptr);
  const Bytes image(built, built + kTable);
  EXPECT_EQ(image[8], 0x5A);
  EXPECT_EQ(image[9], 0x00) << "zero-filled";
  EXPECT_EQ(word_sum(image, 0, 0x500), 0u);
  // A later build of another size replaces the buffer.
  ASSERT_EQ(PopulateMpiBufferReadFromFile(&device_, 0x41, 2 * kTable, data.c_str()), 0);
  // Reading the last byte of the doubled size shows that the new buffer has its full length and is
  // zero-filled to the end.
  EXPECT_EQ(GetMpiBufferReadFromFile()[2 * kTable - 1], 0);
  FreeMpiBufferReadFromFile();
  EXPECT_EQ(GetMpiBufferReadFromFile(), nullptr);
  EXPECT_EQ(PopulateMpiBufferReadFromFile(&device_, 0x41, kTable, file(lines({"Value [0-FFh] = 5A"})).c_str()), 35);
  EXPECT_EQ(GetMpiBufferReadFromFile(), nullptr) << "a failed build leaves no buffer";
}

TEST_F(MpiTemplate, TheWriterLaysTheImageOutAsTheTemplateSays) {
  const std::string tmpl = file(
      "; kept as it stands\r\n"
      "\r\n" +
      lines({kSignature, "Value [0-FFh] = 0", "Name [\"40\"] = \"\"", "Next [0-FFH] = 0", "Bits [0-7] = 0"}));
  // The signature takes 0 to 3, Value is the 1F at 4, and Name starts at 5. The expected text
  // shows 32 characters for the name, and Next is read at 5 + 32 = 37, with Bits after it at 38.
  Bytes image(64, 0);
  const Bytes head = {0xAA, 0xAA, 0x55, 0x55, 0x1F, 'a', 'b', 0x01, 'c', 'd'};
  std::copy(head.begin(), head.end(), image.begin());
  image[37] = 0x42;
  image[38] = 0x05;
  const std::string out = dir_.file("out.dat");
  g_AbortFlag = 1;  // left by an earlier failing write
  // The device ID comes before the vendor ID in this call; both are plain numbers, so swapping
  // them would still compile.
  ASSERT_EQ(WriteMpiBufferToFile(image.data(), tmpl.c_str(), out.c_str(), kDevice, kVendor, 64), 0);
  // Comment and blank lines are copied, and field lines keep their text up to the value. Bytes
  // that cannot be printed, the 0x01 and the zeros after "cd", come out as blanks so the name
  // keeps its width. The writer takes the range with a capital H as eight bits.
  EXPECT_EQ(zvtest::read_file(out),
            "; kept as it stands\r\n"
            "\r\n"
            "Signature [0-FFFFFFFFh] = 5555AAAA\r\n"
            "Value [0-FFh] = 1F\r\n"
            "Name [\"40\"] = \"ab cd" + std::string(27, ' ') + "\"\r\n"
            "Next [0-FFH] = 42\r\n"
            "Bits [0-7] = 5\r\n");

  struct Failure {
    const char* what;
    std::string row;
    std::uint32_t size;
  } const failures[] = {
      {"minimum not below maximum", "Bad [5-5] = 0", 64},
      {"no range", "Bad [FFh] = 0", 64},
      {"no data value", "Bad [0-FFh] =", 64},
      {"a field past the image", "Long [\"20\"] = \"\"", 10},
  };
  // The bad row stands between two good ones, so it alone decides the result. In the last case the
  // signature uses 4 of 10 bytes and the 20 characters would end at 24.
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    const std::string t = file(lines({kSignature, f.row, kChecksum}));
    EXPECT_EQ(WriteMpiBufferToFile(image.data(), t.c_str(), out.c_str(), kDevice, kVendor, f.size), 11);
  }
  EXPECT_EQ(WriteMpiBufferToFile(image.data(), dir_.file("missing.dat").c_str(), out.c_str(), kDevice, kVendor, 64), 1);
}

TEST_F(MpiTemplate, AWrittenFileMergesBackIntoTheSameImage) {
  const std::string tmpl = file(lines({kSignature, kChecksum, "Subsystem Vendor ID [0-FFFFh] = 0",
                                       "Subsystem Device ID [0-FFFFh] = 0", "Flag [0-1] = 0", "Mode [0-3] = 0",
                                       "Rest [0-31] = 0", "Name [\"8\"] = \"\"", "Empty [\"4\"] = \"\"",
                                       "Long [0-FFFFFFFFh] = 0"}));
  Bytes image(kTable, 0);
  // The byte 0xB5 holds three fields: Flag is bit 0 and 1, Mode is bits 1 and 2 and 2, Rest is
  // bits 3 to 7 and 16h. The four zeros after the name must come back as zeros and not as blanks,
  // and Long starts at the odd offset 25.
  const Bytes fields = {0xAA, 0xAA, 0x55, 0x55, 0, 0, 0, 0, 0x5A, 0x1E, 0x42, 0x02, 0xB5, 'Z', 'V', '-', 'p',
                        'o', 'r', 't', '1', 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
  std::copy(fields.begin(), fields.end(), image.begin());
  // The merge stamps its own checksums, so the source image needs valid ones too or the comparison
  // at the end would fail in the checksum words.
  StampMpiSectionChecksums(image.data(), kTable);
  const std::string saved = dir_.file("saved.dat");
  ASSERT_EQ(WriteMpiBufferToFile(image.data(), tmpl.c_str(), saved.c_str(), kDevice, kVendor, kTable), 0);
  // Zeros match the part of the source image that no template line describes; another fill would
  // differ there.
  Bytes back(kTable, 0);
  ASSERT_EQ(updateMpiBuffer(&device_, saved.c_str(), back.data(), kTable, 0x41), 0) << zvtest::read_file(saved);
  EXPECT_EQ(back, image) << zvtest::read_file(saved);
}

TEST_F(MpiTemplate, TheBitCursorAndFieldAccessors) {
  MpiOffset at{};
  initialize_MpiOffset(&at);
  EXPECT_EQ(inc_MpiOffset(0, 3, &at), 3);
  // Bits carry into bytes: 3 + 6 is 9, so the cursor moves one byte for the argument and one for
  // the carry and rests at byte 2, bit 1. The result is the bit offset alone.
  EXPECT_EQ(inc_MpiOffset(1, 6, &at), 1);
  EXPECT_EQ(at.byteOffset, 2);
  // Seven bits past byte 2, bit 1 is byte 3, bit 0. Both calls work out a place without moving the
  // cursor, or the second would not give 0.
  EXPECT_EQ(GetByteOffset(nullptr, &at, 7), 3);
  EXPECT_EQ(GetBitOffset(nullptr, &at, 7), 0);

  std::uint8_t word[2] = {0x34, 0x12};
  MpiOffset start{};
  EXPECT_EQ(GetMpiData(word, &start, 2, 0, 0), 0x1234u);
  EXPECT_EQ(GetMpiData(word, &start, 1, 8, 0), 0x1234u) << "bit by bit through 16 bits";
  // The last argument picks the end to count from: 0x34 is 00110100, so index 2 is bit 2 from the
  // low end and bit 5 from the high end, both set.
  EXPECT_EQ(RetrieveMpiData(word, &start, 2, 1), 1) << "bit 2 of 0x34, from the low end";
  EXPECT_EQ(RetrieveMpiData(word, &start, 2, 0), 1) << "bit 5 of 0x34, from the high end";
  EXPECT_EQ(RetrieveMpiData(word, &start, 0, 0), 0);

  std::uint8_t field[2] = {0x00, 0xFF};
  EXPECT_EQ(SetMpiData(field, 0x1FF, &start, 1, 1, 0), 0);
  // Nine bits are written here, and the seven above them in the second byte keep their old ones.
  EXPECT_EQ(field[0], 0xFF);
  EXPECT_EQ(field[1], 0xFE) << "only the low byte of the value is taken; bit 8 is cleared";
  // A field that starts inside a byte must leave its neighbours alone: bits 0 to 2 and 5 to 7 stay
  // set around the new value.
  MpiOffset mid{0, 3};
  std::uint8_t packed[1] = {0xFF};
  SetMpiData(packed, 2, &mid, 0, 2, 1);
  EXPECT_EQ(packed[0], 0xF7) << "bits 3 and 4 hold 2";
  EXPECT_EQ(GetMpiData(packed, &mid, 0, 2, 1), 2u);
  EXPECT_EQ(PreserveMpiData(), 0);

  // The end of a field may touch the end of the image: byte 1, bit 7 plus one bit makes 16 bits,
  // exactly two bytes, while a second bit would make 17.
  EXPECT_TRUE(zvmpi::field_fits(MpiOffset{1, 7}, 0, 1, 2));
  EXPECT_FALSE(zvmpi::field_fits(MpiOffset{1, 7}, 0, 2, 2));
  EXPECT_FALSE(zvmpi::field_fits(MpiOffset{0, 0}, 3, 0, 2));
}

TEST_F(MpiTemplate, SignaturePredicates) {
  EXPECT_EQ(isMPIImage(0x5555AAAA), 1);
  EXPECT_EQ(isMPIImage(0x58424344), 0);
  // K7X and Birch images share one signature, so it separates them from the other boards' images
  // but not from each other.
  EXPECT_EQ(isK7XMPIImage(0x58424344), 1);
  EXPECT_EQ(isBirchEPortImage(0x58424344), 1);
  EXPECT_EQ(isK7XMPIImage(0x5555AAAA), 0);
  EXPECT_EQ(isBirchEPortImage(0x5555AAAA), 0);
}

}  // namespace
