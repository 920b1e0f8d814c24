// The field printers and extractors over small blocks: counters of each
// width, raw bytes with their line breaks, bit and byte tables, text, and
// extractors cut to their buffers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "core/corestruc.h"
#include "core/print.h"
#include "fcoe/field_printers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds small hand-made blocks to the printers and extractors and compares the exact text they
// give. row() makes a table entry that places a field in the block by offset, size and type.
// Printers write to the console, which take() reads back, while extractors fill a buffer of the
// caller and are told its size. The code tables pair a bit or value with its name, and their entry
// with code -1 names a value that matches no other.
constexpr AlderCodeEntry kBits[] = {{0x01, "Up", "<Up>", "</Up>"},
                                    {0x02, "Ready", "<Ready>", "</Ready>"},
                                    {0x80, "Fault", "<Fault>", "</Fault>"},
                                    {-1, "Unknown", "<Unknown>", "</Unknown>"}};

// The tag pair is the same for each row, so an XML check expects Field whatever the name is. codes
// is untyped and has to point to a table that suits the given type; rows for counters, raw bytes
// and text leave it null.
StatTableEntry row(std::int16_t offset, std::uint16_t size, std::uint16_t type, const char* name = "Field",
                   const void* codes = nullptr) {
  StatTableEntry r{};
  r.Offset = offset;
  r.Size = size;
  r.Type = type;
  r.Name = name;
  r.XmlOpen = "<Field>";
  r.XmlClose = "</Field>";
  r.CodeTable = codes;
  return r;
}

class FieldPrinters : public clitest::CommandLineTest {
 protected:
  // The XML switch is global and would otherwise turn the text checks of the next test into XML.
  void TearDown() override {
    bXmlOutPut = 0;
    CommandLineTest::TearDown();
  }
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  std::size_t seen_ = 0;
};

TEST_F(FieldPrinters, CountersAreLittleEndianOfTheirOwnWidth) {
  struct Case {
    Bytes block;
    int size;
    const char* shown;
  };
  const std::string label = std::string(16, ' ') + "Field: ";
  // The first byte is the lowest: 0, 1 gives 256, and 0x34, 0x12 gives 0x1234, which is 4660,
  // without touching the 0xFF bytes behind it. A top byte of 0x80 has to print as a large positive
  // number, so the value is unsigned.
  for (const Case& c : {Case{{5, 0, 0, 0, 0, 0, 0, 0}, 8, "5"},
                        Case{{0, 1, 0, 0, 0, 0, 0, 0}, 8, "256"},
                        Case{{1, 0, 0, 0, 0, 0, 0, 0x80}, 8, "9223372036854775809"},
                        Case{{0x34, 0x12, 0xFF, 0xFF}, 2, "4660"},
                        Case{{0xFF, 0xFF, 0xFF, 0xFF, 9}, 4, "4294967295"}}) {
    // The type stays kAlderCounter8 even for two and four bytes, so the width shown follows the
    // size and not the type.
    const StatTableEntry r = row(0, static_cast<std::uint16_t>(c.size), kAlderCounter8);
    Alder_PrintByteData(&r, c.block.data(), c.size);
    EXPECT_EQ(take(), label + c.shown + "\n");
  }
  bXmlOutPut = 1;
  // Offset 1 skips the 9 in front, so the bytes 2, 0 are read and shown as 2.
  const StatTableEntry r = row(1, 2, kAlderCounter2);
  const Bytes b{9, 2, 0};
  Alder_PrintByteData(&r, b.data(), 2);
  EXPECT_EQ(take(), "              <Field>2             </Field>\n");
}

TEST_F(FieldPrinters, RawBytesGoFromTheLastAndBreakAfterEachEight) {
  Bytes b(16);
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(i);
  const StatTableEntry r = row(0, 16, kAlderRaw);
  Alder_PrintRawData(&r, b.data());
  // The highest offset is printed first. The first line takes nine values, 0x0f down to 0x07, and
  // the remaining seven follow on a line indented to the column after the label.
  EXPECT_EQ(take(), std::string(16, ' ') + "Field: 0x0f 0x0e 0x0d 0x0c 0x0b 0x0a 0x09 0x08 0x07 \n" +
                        std::string(23, ' ') + "0x06 0x05 0x04 0x03 0x02 0x01 0x00 \n");
  // A null entry prints nothing at all, not even a line end.
  Alder_PrintRawData(nullptr, b.data());
  EXPECT_EQ(take(), "");
}

TEST_F(FieldPrinters, BitAndByteTablesNameTheirEntries) {
  // 0x83 is 0x80 + 0x02 + 0x01, so the three real entries of kBits match and come out in table
  // order.
  const Bytes b{0x83};
  const StatTableEntry bits = row(0, 1, kAlderBitTable, "State", kBits);
  Alder_PrintBitTableData(&bits, b.data());
  const std::string indent(22, ' ');
  EXPECT_EQ(take(), "-Up: 0x1\n" + indent + "-Ready: 0x1\n" + indent + "-Fault: 0x1\n");

  char work[256];
  const Bytes two{0x02};
  // This variant prints just the names, each followed by a blank, without label, value or line
  // end.
  Alder_PrintBitTableDataCode(&bits, two.data(), work);
  EXPECT_EQ(take(), "Ready ");

  constexpr AlderCodeEntry kSpeeds[] = {{1, "1G", "<G1/>", ""}, {10, "10G", "<G10/>", ""}, {-1, "Unknown", "<Unknown/>", ""}};
  const StatTableEntry speed = row(0, 1, kAlderByteTable, "Speed", kSpeeds);
  const Bytes ten{10}, odd{7};
  Alder_PrintByteTableData(&speed, ten.data());
  EXPECT_EQ(take(), std::string(16, ' ') + "Speed: 10G\n");
  // 7 is neither 1 nor 10, so the name comes from the entry with code -1.
  Alder_PrintByteTableData(&speed, odd.data());
  EXPECT_EQ(take(), std::string(16, ' ') + "Speed: Unknown\n");
  char* text = Alder_PrintByteTableDataCode(&speed, ten.data(), kSpeeds);
  EXPECT_STREQ(text, "10G");
  // The returned name is allocated for the caller, who has to release it with CoreFree.
  CoreFree(text);
}

TEST_F(FieldPrinters, TextFieldsShowExactlyTheirBytes) {
  // There is no terminating zero in the block, so the printer must stop by the field's size: four
  // bytes are shown, and E and F stay out.
  const Bytes b{'A', 'B', 'C', 'D', 'E', 'F'};
  const StatTableEntry r = row(0, 4, kAlderText, "Name");
  Alder_PrintAsciiData(&r, b.data());
  EXPECT_EQ(take(), std::string(17, ' ') + "Name: ABCD \n");
}

TEST_F(FieldPrinters, ExtractorsStayInsideTheirBuffersAndTheBlock) {
  // Name takes bytes 0 to 3, Count bytes 4 and 5, and State byte 6 with the bits 0x80, 0x02 and
  // 0x01. The row with offset -1 ends the table.
  const Bytes b{'W', 'X', 'Y', 'Z', 0x0A, 0x01, 0x83, 0x00};
  const StatTableEntry table[] = {row(0, 4, kAlderText, "Name"), row(4, 2, kAlderCounter2, "Count"),
                                  row(6, 1, kAlderBitCodeList, "State", kBits), row(-1, 0, 0, nullptr)};
  // Room for two characters and the terminator: WXYZ is cut to WX, and of the matching bit names
  // just Up fits.
  char small[3];
  EXPECT_STREQ(Alder_GetAsciiData(&table[0], b.data(), small, sizeof small), "WX");
  EXPECT_STREQ(Alder_GetBitDataCodeTable(&table[2], b.data(), kBits, small, sizeof small, 1), "Up");
  char big[64] = "";
  EXPECT_STREQ(Alder_GetBitDataCodeTable(&table[2], b.data(), kBits, big, sizeof big, 1), "Up Ready Fault ");
  // With a last argument of 0 a single name is given, the last match in table order, and the
  // earlier content of the buffer is replaced. With 1 the names are collected, each with a blank
  // behind it.
  EXPECT_STREQ(Alder_GetBitDataCodeTable(&table[2], b.data(), kBits, big, sizeof big, 0), "Fault");
  // The counter comes out as hex digits byte by byte without leading zeros: 0x0A and 0x01 give a1.
  EXPECT_STREQ(Alder_GetFieldData(b.data(), 8, nullptr, kAlderCounter2, 4, big, sizeof big, table), "a1");
  EXPECT_STREQ(Alder_GetFieldData(b.data(), 8, nullptr, kAlderText, 0, big, sizeof big, table), "WXYZ");
  std::strcpy(big, "kept");
  EXPECT_STREQ(Alder_GetFieldData(b.data(), 5, nullptr, kAlderCounter2, 4, big, sizeof big, table), "kept")
      << "a counter cut by the length is not read";
  // Offset 5 lies inside Count but no row starts there, so no field is found and the buffer keeps
  // its content.
  EXPECT_STREQ(Alder_GetFieldData(b.data(), 8, nullptr, kAlderCounter2, 5, big, sizeof big, table), "kept");
  EXPECT_STREQ(Alder_GetByteData(&table[1], b.data(), 8, 1, small, sizeof small), "1");

  // The name is compared without regard to case but has to match as a whole, so the longer name on
  // the next line finds nothing.
  EXPECT_EQ(Alder_GetFieldEntry(b.data(), 8, "cOUNT", table), &table[1]);
  EXPECT_EQ(Alder_GetFieldEntry(b.data(), 8, "Count Total", table), nullptr);
  EXPECT_EQ(Alder_GetFieldEntry(b.data(), 4, "Count", table), nullptr) << "beyond the length";
  // Here the first byte is the high one: 0x0A, 0x01 gives 0x0A01, while the counter printers above
  // would read the same bytes as 0x010A.
  EXPECT_EQ(Alder_getDataValue(b.data(), 8, "count", table), 0x0A01u);
  // An unknown name gives 0, which a caller cannot tell from a field that really holds 0.
  EXPECT_EQ(Alder_getDataValue(b.data(), 8, "missing", table), 0u);
}

}  // namespace
