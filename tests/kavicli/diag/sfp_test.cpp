// The transceiver memory decode and the digital diagnostics, as tables over
// small images: each case sets the bytes that matter in a 512-byte image
// and names what the dump, the media summary or the diagnostics show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/print.h"
#include "diag/sfp/decode.h"
#include "diag/sfp/dmi.h"
#include "diag_hosts.h"
#include "fc_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "sdmapi.h"
#include "xml_check.h"
#include "zv/maker.h"

namespace {

using fcmodeltest::Capture;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// A 512-byte image from the bytes that matter.
struct Image {
  // The parentheses matter: they ask for 512 zero bytes, while a braced list would be taken as the
  // two elements 512 and 0.
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(512, 0);
  // Writes the values one after another from offset and returns the image for chaining. There is
  // no bounds check, so offset plus the number of values must stay within 512.
  Image& at(std::size_t offset, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) bytes[offset++] = v;
    return *this;
  }
  // Fills exactly width bytes: longer text is cut, shorter text is padded with blanks, as the
  // module's text fields are. Bytes past the width stay as they were.
  Image& text(std::size_t offset, const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ';
    return *this;
  }
  // Stores the high byte first, the order of the module's 16-bit values: 0x1980 becomes 0x19,
  // 0x80.
  Image& word(std::size_t offset, std::uint16_t v) { return at(offset, {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}); }
  SfpImage span() const { return bytes; }
};

// The printers choose text or XML by the global bXmlOutPut. The helpers set it for one call and
// clear it again; TearDown clears it too, for tests that set it themselves or stop early.
class Sfp : public testing::Test {
 protected:
  void TearDown() override { bXmlOutPut = 0; }
  // Returns everything PrintSFP writes. The length is passed separately from the image, so a test
  // can show only the first page of a full one.
  static std::string dump(const Image& image, std::uint16_t length = 512, bool xml = false) {
    bXmlOutPut = xml ? 1 : 0;
    Capture out;
    PrintSFP(image.span(), length);
    bXmlOutPut = 0;
    return out.take();
  }
  // The summary has a separate function for each form, so xml picks the function as well as the
  // global flag. A non-zero maker asks for the line about the maker's own module.
  static std::string media(const Image& image, bool xml = false, int maker = 0) {
    bXmlOutPut = xml ? 1 : 0;
    Capture out;
    if (xml)
      XML_PrintMediaInformation(image.span(), 512, maker);
    else
      PrintMediaInformation(image.span(), 512, maker);
    bXmlOutPut = 0;
    return out.take();
  }
  static std::string line_of(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return "<none>";
    return text.substr(at, text.find('\n', at) - at);
  }
};

TEST_F(Sfp, TheTableEndsWithItsEndRowAfterItsFields) {
  // Code that walks the table relies on the end row, so the size is fixed here: 101 rows and the
  // end row at index 101.
  ASSERT_EQ(FieldIndxTable.size(), 102u);
  EXPECT_EQ(FieldIndxTable[101].offset, -1);
  EXPECT_EQ(FieldIndxTable[101].length, 99);
  for (std::size_t i = 0; i < 101; ++i) {
    const SfpFieldEntry& r = FieldIndxTable[i];
    // Rows with a negative offset name no place in the image and are passed over; all others must
    // end within its 512 bytes.
    if (r.offset >= 0) EXPECT_LE(r.offset + r.length, 512) << i;
  }
}

TEST_F(Sfp, AZeroImageShowsItsDefaults) {
  const std::string text = dump(Image{});
  const std::vector<std::string> expect = {
      "Optical Transceiver Digital Diagnostic Data:\n\nAddress A0\n",
      "           Identifier: Unknown or unspecified\n",
      "            Connector: Unknown or unspecified\n",
      "             Encoding: Unspecified\n",
      "       FC Link Length: \n",
      "             FC Speed: \n",
      "          Vendor name: 0 \n",
      "              Options:-Signal Loss, as defined in SFP MSA: 0x0\n" + std::string(22, ' ') +
          "-Signal Loss, inverted from SFP MSA: 0x0\n",
      "          Wave Length: 0x0000\n",
      "            Rx_PWR(4): 0x00000000\n",
      "\nAddress A2\n",
  };
  for (const std::string& e : expect) EXPECT_THAT(text, HasSubstr(e));
  // The type is built from four codes joined by dashes. With all four empty, only the three dashes
  // are left.
  EXPECT_THAT(line_of(media(Image{}), "                Type: "), "                Type: ---");
}

TEST_F(Sfp, CodesDecodeByTableWithTheirDefault) {
  // Each case sets a single byte and gives the line expected in both forms. In the last one, 0x30
  // combines two bits that each decode alone, and the speed comes out empty: the value has to
  // match a row exactly, it is not taken apart bit by bit.
  struct Case {
    std::size_t offset;
    std::uint8_t byte;
    const char* text;
    const char* xml;
  } cases[] = {
      {0, 0x03, "           Identifier: SFP", "         <Identifier>SFP"},
      {0, 0x0D, "           Identifier: Reserved or Vendor specific", "         <Identifier>ReservedOrVendorSpecific"},
      {2, 0x07, "            Connector: LC", "          <Connector>LC"},
      {11, 0x09, "             Encoding: Reserved", "           <Encoding>Reserved"},
      {94, 0x01, "  SFF-8472 Compliance: Includes functionality of Rev 9.3 SFF-8472",
       "<SFF-8472-Compliance>IncludesFunctionalityOfRev_9.3_SFF-8472"},
      // The 10G Ethernet compliance bits of a converged port's module.
      {3, 0x10, "       Ethernet Speed: 10 Gbits/Sec", "      <EthernetSpeed>Speed10GBitsPerSec"},
      {3, 0x20, "       Ethernet Speed: 10 Gbits/Sec", "      <EthernetSpeed>Speed10GBitsPerSec"},
      {3, 0x40, "       Ethernet Speed: 10 Gbits/Sec", "      <EthernetSpeed>Speed10GBitsPerSec"},
      {3, 0x30, "       Ethernet Speed: ", "      <EthernetSpeed>"},
  };
  for (const Case& c : cases) {
    Image image;
    image.at(c.offset, {c.byte});
    // The added newline pins the end of the line, so an empty value or a text that runs on is
    // noticed.
    EXPECT_THAT(dump(image), HasSubstr(std::string(c.text) + "\n")) << c.text;
    const std::string xml = dump(image, 512, true);
    EXPECT_THAT(xml, HasSubstr(std::string(c.xml) + "\n")) << c.xml;
    // The dump's sections are elements of the report that holds them.
    EXPECT_EQ(zvtest::xml_error("<DMI>" + xml + "</DMI>"), "") << xml;
  }
}

// The summary's type code and speed: the text joins the codes without
// blanks, the XML keeps each code's blank; a module that names only a Fibre
// Channel speed (its other codes empty) and no Ethernet type keeps its Fibre
// Channel code in both forms, one that names an Ethernet type shows it.
TEST_F(Sfp, TypeCodeAndSpeedOfTheMediaSummary) {
  // Byte 10 holds the Fibre Channel speeds as bits: 0x54 is 0x40 + 0x10 + 0x04, that is 800, 400
  // and 200. The speed line lists all three in rising order, while the type code names only the
  // highest.
  struct Case {
    const char* what;
    Image image;
    const char* type;
    const char* xml_type;
    const char* speed;
  } cases[] = {
      {"8 Gb shortwave", Image{}.at(7, {0x20, 0x40, 0x0C, 0x54}), "800-M6-SN-I", "800 -M6 -SN -I ",
       "200 MBytes/Sec 400 MBytes/Sec 800 MBytes/Sec "},
      {"10 Gb Ethernet", Image{}.at(3, {0x10}), "10GBase-SR", "10G Base-SR ", "10 Gbits/Sec "},
      {"a Fibre Channel speed alone", Image{}.at(10, {0x01}), "100---", "100 ---", "100 MBytes/Sec "},
      {"a speed bit without a row", Image{}.at(10, {0x02}), "---", "---", ""},
  };
  for (const Case& c : cases) {
    const std::string text = media(c.image);
    EXPECT_EQ(line_of(text, "                Type: "), std::string("                Type: ") + c.type) << c.what;
    EXPECT_EQ(line_of(text, "               Speed: "), std::string("               Speed: ") + c.speed) << c.what;
    const std::string xml = media(c.image, true);
    // The value is checked together with both tags, so its trailing blank, or the lack of one,
    // counts.
    EXPECT_THAT(xml, HasSubstr(std::string("\t\t<Type>") + c.xml_type + "</Type>\n")) << c.what;
    EXPECT_THAT(xml, HasSubstr(std::string("\t\t<Speed>") + c.speed + "</Speed>\n")) << c.what;
  }
}

TEST_F(Sfp, TextFieldsAndRawBytes) {
  Image image;
  image.text(20, "", 16);  // sixteen blanks
  image.text(40, "ZV-SFP16", 16);
  // Each byte holds its own index, so a swapped, skipped or repeated byte in the dump would show.
  for (std::uint8_t i = 0; i < 32; ++i) image.bytes[96 + i] = i;
  const std::string text = dump(image);
  // A field of nothing but blanks prints the same "0 " as one of zero bytes.
  EXPECT_THAT(text, HasSubstr("          Vendor name: 0 \n"));
  EXPECT_THAT(text, HasSubstr("            Vendor PN: ZV-SFP16         \n")) << "blanks kept";
  // 23 is the width of the label with its colon and blank, so the following lines of eight bytes
  // align under the first.
  const std::string pad(23, ' ');
  EXPECT_THAT(text, HasSubstr("      Vendor Specific: 0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07 \n" + pad +
                              "0x08 0x09 0x0a 0x0b 0x0c 0x0d 0x0e 0x0f \n" + pad +
                              "0x10 0x11 0x12 0x13 0x14 0x15 0x16 0x17 \n" + pad +
                              "0x18 0x19 0x1a 0x1b 0x1c 0x1d 0x1e 0x1f \n"));
}

TEST_F(Sfp, ALengthOfOnePageEndsAfterTheSecondHeader) {
  const std::string text = dump(Image{}, 256);
  // The header of the second page is printed before the length is checked against its fields, so a
  // length of 256 ends with a bare header, and in XML with an empty element.
  EXPECT_THAT(text, EndsWith("\nAddress A2\n"));
  const std::string xml = dump(Image{}, 256, true);
  EXPECT_THAT(xml, HasSubstr("</Address_A0><Address_A2>"));
  EXPECT_THAT(xml, EndsWith("<Address_A2></Address_A2>"));
  // Whole image: three sibling elements.
  const std::string whole = dump(Image{}, 512, true);
  EXPECT_EQ(whole.find("<OpticalTransceiverDigitalDiagnosticData></OpticalTransceiverDigitalDiagnosticData>"
                       "<Address_A0>"),
            0u);
  EXPECT_THAT(whole, EndsWith("</Address_A2>"));
  // An image shorter than its length shows only what it holds.
  std::vector<std::uint8_t> short_image(100, 0);
  Capture out;
  // The length claims 512 bytes but only 100 are there. The vendor area starts at 96 and needs 32
  // bytes, up to 128, so it is left out instead of being read past the end.
  PrintSFP(short_image, 512);
  EXPECT_THAT(out.take(), Not(HasSubstr("Vendor Specific")));
}

TEST_F(Sfp, XmlEscapesTextTakenFromTheModule) {
  Image image;
  image.text(20, "A&B <x>", 16);
  image.text(68, "S\"N'1", 16);
  image.bytes[41] = 0x01;  // a control byte in the part number
  // The width of 1 leaves the control byte at 41 in place; a wider write would cover it with a
  // blank.
  image.text(40, "P", 1);
  const std::string xml = media(image, true);
  // The padding follows the raw field, not its escaped form: 7 characters and 9 blanks make the 16
  // bytes read from the module.
  EXPECT_THAT(xml, HasSubstr("\t\t<Vendor>A&amp;B &lt;x&gt;         </Vendor>\n"));
  EXPECT_THAT(xml, HasSubstr("\t\t<SerialNumber>S&quot;N&apos;1           </SerialNumber>\n"));
  // The control byte, which XML does not allow, becomes a question mark, and the zero byte after
  // it ends the text.
  EXPECT_THAT(xml, HasSubstr("\t\t<PartNumber>P?</PartNumber>\n"));
  EXPECT_THAT(dump(image, 512, true), HasSubstr("A&amp;B &lt;x&gt;"));
  EXPECT_THAT(media(image), HasSubstr("              Vendor: A&B <x>         \n")) << "text stays as read";
}

TEST_F(Sfp, TheMakerLineComparesTheVendorArea) {
  Image maker;
  // Only the first six characters of the name are placed, at the start of the vendor area, and
  // they are enough for a match.
  maker.text(96, std::string(zv::kMakerSfpName, 6), 6);
  EXPECT_THAT(media(maker, false, 1), HasSubstr("Zelvor SFP Installed: Yes\n"));
  EXPECT_THAT(media(Image{}, false, 1), HasSubstr("Zelvor SFP Installed: No\n"));
  EXPECT_THAT(media(maker, false, 0), Not(HasSubstr("Installed")));
  EXPECT_THAT(media(maker, true, 1), HasSubstr("\t\t<ZelvorSFPInstalled>Yes</ZelvorSFPInstalled>\n"));
}

TEST_F(Sfp, GettersFindFieldsByLabelAndOffset) {
  Image image;
  // Sets the three fields read below: 0x68 has bit 0x40 set and bit 0x80 clear, 0x50 stands for
  // the speeds 400 and 800, and 0x19 is the high byte of the temperature.
  image.at(92, {0x68}).at(10, {0x50}).at(352, {0x19, 0x80});
  // Labels are matched without regard to case.
  EXPECT_EQ(getDataValue(image.span(), 512, "temperature msb"), 0x19);
  EXPECT_EQ(getDataValue(image.span(), 256, "Temperature MSB"), 0) << "beyond the length";
  EXPECT_EQ(GetSFPTableBitValue(image.span(), 512, "Diag Monitoring Type:", 0x40), 1);
  EXPECT_EQ(GetSFPTableBitValue(image.span(), 512, "Diag Monitoring Type:", 0x80), 0);
  EXPECT_EQ(GetSFPTableBitValue(image.span(), 512, "Temperature MSB", 0xFF), 0) << "no code table";
  // The starting text serves as a marker: it is replaced when a row is found and must survive when
  // there is none.
  char out[256] = "unchanged";
  EXPECT_STREQ(GetFieldData(image.span(), 512, FCSpeedTbl, SFP_FIELD_BIT_LIST, 10, out),
               "400 MBytes/Sec 800 MBytes/Sec ");
  std::strcpy(out, "unchanged");
  EXPECT_STREQ(GetFieldData(image.span(), 512, nullptr, SFP_FIELD_HEX2, 13, out), "unchanged") << "no row at 13";
  char last[256] = {};
  const SfpFieldEntry* speed = GetFieldEntry(image.span(), 512, "FC Speed");
  ASSERT_NE(speed, nullptr);
  // This call keeps only the last matching row, whereas the bit list above joins both speeds of
  // the same byte.
  EXPECT_STREQ(GetBitDataCodeTable(speed, image.span(), FCSpeedTbl, last, 0), "800 MBytes/Sec ");
}

// ---- digital diagnostics

class Dmi : public Sfp {
 protected:
  // Every threshold wide open unless a case narrows it.
  static Image measured() {
    Image image;
    // This is the monitoring bit without which the text table prints no readings.
    image.at(92, {0x40});
    // Temperature is signed, so its widest limits are 0x7F00 (+127 C) and 0x8000 (-128 C). The
    // other four quantities are unsigned and span 0 to 0xFFFF.
    const std::uint16_t high[5] = {0x7F00, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const std::uint16_t low[5] = {0x8000, 0, 0, 0, 0};
    // Each quantity has 8 bytes of thresholds from 256 on: high alarm, low alarm, high warning and
    // low warning, two bytes each.
    for (int q = 0; q < 5; ++q) {
      image.word(256 + 8 * q, high[q]).word(260 + 8 * q, high[q]);
      image.word(262 + 8 * q, low[q]).word(258 + 8 * q, low[q]);
    }
    return image;
  }
};

TEST_F(Dmi, ReadingsConvertToTheirUnits) {
  // Worked by hand: 0x1980 is 6528 / 256 = 25.5 C, 0x80E8 is 33000 * 100 uV = 3.3 V, 0x1F40 is
  // 8000 * 2 uA = 16 mA, and 0x1388 is 5000 * 0.1 uW = 0.5 mW. 0xFF80 is -128 as a signed value,
  // hence -0.5 C.
  struct Case {
    const char* what;
    std::size_t at;
    std::uint16_t raw;
    int quantity;
    float value;
  } cases[] = {
      {"temperature", 352, 0x1980, 1, 25.5f},  {"below zero", 352, 0xFF80, 1, -0.5f},
      {"voltage", 354, 0x80E8, 2, 3.3f},       {"bias", 356, 0x1F40, 3, 16.0f},
      {"Tx power", 358, 0x1388, 4, 0.5f},      {"Rx power", 360, 0x1388, 5, 0.5f},
  };
  for (const Case& c : cases) {
    Image image = measured();
    image.word(c.at, c.raw);
    // Results go into a shared table that getValueAt reads, so the calculation has to run again
    // after every change to the image. Row 0 holds the readings; the columns 1 to 5 are
    // temperature, voltage, bias, Tx power and Rx power.
    CalculateDMIData(image.span(), 512);
    EXPECT_NEAR(getValueAt(0, c.quantity), c.value, 1e-5) << c.what;
  }
  Image alarm = measured();
  alarm.at(256, {0x55, 0x00});
  CalculateDMIData(alarm.span(), 512);
  // Row 2 holds the high alarms in display units: 0x5500 is 85 C.
  EXPECT_FLOAT_EQ(getValueAt(2, 1), 85.0f);
  // The conversion is the single-precision product of the factors, in order.
  EXPECT_EQ(VoltageCalc("80e8"), 33000.0f * 100.0f * 0.000001f);
  EXPECT_EQ(TxRxPowerCalc("1388"), 5000.0f * 0.1f * 0.001f);
}

TEST_F(Dmi, StatusAgainstTheThresholds) {
  struct Case {
    const char* what;
    std::uint16_t value;
    const char* status;
    float number;
  } cases[] = {
      // Bias thresholds: high alarm 9000, high warning 8000, low warning 3000, low alarm 2000.
      {"between the warnings", 5000, "Normal", 0.0f},  {"at the high warning", 8000, "Warning", -0.1f},
      {"at the high alarm", 9000, "Fault", -0.2f},     {"above the high alarm", 9500, "Fault", -0.2f},
      {"at the low alarm", 2000, "Fault", -0.2f},      {"between low alarm and warning", 2500, "Warning", -0.1f},
  };
  for (const Case& c : cases) {
    Image image = measured();
    // Narrows the bias limits only; the offsets are 256 + 2 * 8 and the words after it. A value
    // equal to a limit already counts as reaching it, and the alarms win over the warnings: 9000
    // lies above both high limits and gives Fault.
    image.word(272, 9000).word(276, 8000).word(278, 3000).word(274, 2000).word(356, c.value);
    CalculateDMIData(image.span(), 512);
    EXPECT_STREQ(getDMIStatusAt(1, 3, "x"), c.status) << c.what;
    // Row 1 stores the status as a number that the text is derived from: 0 for Normal, -0.1 for
    // Warning, -0.2 for Fault.
    EXPECT_FLOAT_EQ(getValueAt(1, 3), c.number) << c.what;
  }
  // The lookups outside the status row and its columns each have a fixed answer: the reading row
  // gives Normal, column 0 the caller's fallback, column 7 Fault, and a row or column without a
  // value reads as 0.
  EXPECT_STREQ(getDMIStatusAt(0, 3, "x"), "Normal");
  EXPECT_STREQ(getDMIStatusAt(1, 0, "fallback"), "fallback");
  EXPECT_STREQ(getDMIStatusAt(1, 7, "x"), "Fault");
  EXPECT_EQ(getValueAt(6, 1), 0.0f);
  EXPECT_EQ(getValueAt(0, 0), 0.0f);
}

TEST_F(Dmi, CalibrationChangesTheJudgementNotTheDisplay) {
  Image image = measured();
  // Temperature 30 C against a high warning of 40 C; slope 2.5, offset 7
  // moves value and thresholds alike.
  image.word(352, 30 * 256).word(256, 50 * 256).word(260, 40 * 256).at(340, {2, 0x80}).word(342, 7);
  CalculateDMIData(image.span(), 512);
  // The first slope byte is the whole part and the second counts 256ths: 2 + 0x80 / 256 = 2.5.
  EXPECT_FLOAT_EQ(slopeArray[0], 2.5f);
  EXPECT_FLOAT_EQ(offsetArray[0], 7.0f);
  EXPECT_FLOAT_EQ(getValueAt(0, 1), 30.0f);
  EXPECT_FLOAT_EQ(getValueAt(3, 1), 40.0f);
  // Both sides are scaled: the reading becomes 2.5 * 7680 + 7 = 19207, the warning 2.5 * 10240 + 7
  // = 25607. If only the reading were scaled, it would exceed the raw alarm of 50 * 256 = 12800.
  EXPECT_STREQ(getDMIStatusAt(1, 1, ""), "Normal");
  // Now the reading equals the high warning before calibration and still does after it, so the
  // status turns to Warning.
  image.word(352, 40 * 256);
  CalculateDMIData(image.span(), 512);
  EXPECT_STREQ(getDMIStatusAt(1, 1, ""), "Warning");
  // Rx coefficients: Rx_PWR(1) = 1.0 turns each reading c into 0.0001 x c.
  Image rx = measured();
  // The four bytes are the single-precision pattern of 1.0. The raw 5000 then gives 5000 * 0.0001
  // = 0.5 mW, the same as without coefficients.
  rx.word(360, 5000).at(324, {0x3F, 0x80, 0x00, 0x00});
  CalculateDMIData(rx.span(), 512);
  EXPECT_NEAR(getValueAt(0, 5), 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(rxPowerArray[1], 1.0f);
}

TEST_F(Dmi, FloatPatterns) {
  EXPECT_EQ(int_bits_to_float(0x3F800000), 1.0f);
  EXPECT_EQ(int_bits_to_float(0xC0490FDB), -3.14159274f);
  EXPECT_EQ(int_bits_to_float(0x00000001), std::numeric_limits<float>::denorm_min());
  // Infinity and NaN are turned into the largest finite float, so later arithmetic and printing
  // never meet them.
  EXPECT_EQ(int_bits_to_float(0x7F800000), 3.4028235e38f);
  EXPECT_EQ(int_bits_to_float(0xFFC00000), -3.4028235e38f) << "NaN keeps its sign";
  // In the 16-bit argument the order is reversed: low byte 1 is the whole part, high byte 0x80
  // adds 0.5.
  EXPECT_EQ(buildSlope(0x8001), 1.5f) << "integer part in the low byte";
}

TEST_F(Dmi, TextTableNeedsTheMonitoringBitXmlDoesNot) {
  Image image = measured();
  image.word(352, 0x1980).word(354, 0x80E8).word(356, 0x1F40).word(358, 0x1388).word(360, 0x1388);
  CalculateDMIData(image.span(), 512);
  Capture out;
  PrintSFPDMI(image.span(), 512, 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("                 Temperature   Voltage     Tx Bias    Tx Power    Rx Power\n"));
  EXPECT_THAT(text, HasSubstr("        Value      25.50         3.30       16.00      0.5000      0.5000\n"));
  EXPECT_THAT(text, HasSubstr("       Status     Normal       Normal      Normal      Normal      Normal\n"));

  // Clears the monitoring bit and leaves the readings in place, so any difference in the output
  // comes from that bit alone. The text then stops after its dashed rule.
  image.at(92, {0x00});
  CalculateDMIData(image.span(), 512);
  Capture bare;
  PrintSFPDMI(image.span(), 512, 0);
  EXPECT_THAT(bare.take(), EndsWith(std::string(80, '-') + "\n"));

  // The image still has the bit cleared, yet the XML form prints every reading. The flag is left
  // set here and TearDown clears it.
  bXmlOutPut = 1;
  Capture xml;
  PrintSFPDMI(image.span(), 512, 0);
  const std::string x = xml.take();
  EXPECT_THAT(x, HasSubstr("\t<Diagnostics>\n\t<Temperature>\n\t<MeasuredTemperature>(C)</MeasuredTemperature>\n"
                           "\t<Value>25.50</Value>\n\t<Status>Normal</Status>\n"));
  EXPECT_THAT(x, HasSubstr("\t<RxPower>\n\t<MeasuredRxPowerUnit>(mW)</MeasuredRxPowerUnit>\n\t<Value>0.5000</Value>\n"));
  EXPECT_THAT(x, EndsWith("\t</RxPower>\n\t</Diagnostics>\n"));
}

// ---- a simulated port's transceiver

class SimulatedSfp : public diagtest::DiagHost {
 protected:
  // This fixture derives from the simulated host and not from Sfp, so it clears the output flag
  // itself. The device list is freed while the host is still up.
  void TearDown() override {
    bXmlOutPut = 0;
    FreeMyDeviceList(0);
    DiagHost::TearDown();
  }
};

TEST_F(SimulatedSfp, TheDriversImageDecodes) {
  diagtest::PortSpec spec;
  // Values are given in whole degrees, millivolts and microamperes; the simulated port turns them
  // into the module's raw units.
  spec.transceiver = {{"vendor", "ORVEX OPTICS"}, {"part", "OX-16G-SW"}, {"serial", "SN0042"},
                      {"temperature", 41}, {"vcc_mv", 3300}, {"bias_ua", 7500}};
  SDMDevice* d = build(spec);
  ASSERT_NE(d, nullptr);
  SD_SFP_DATA data{};
  ASSERT_EQ(SDGetSFPData(static_cast<int>(d->DeviceHandle), 0, &data, sizeof data), 0u);
  // Hands the driver's structure to the decoder as plain bytes, so the same code is exercised as
  // with the images built by hand.
  const SfpImage image(reinterpret_cast<const std::uint8_t*>(&data), sizeof data);
  Capture dumped;
  PrintSFP(image, 512);
  const std::string text = dumped.take();
  // The field is 16 bytes, 12 characters and 4 blanks, and the dump adds one more blank. The
  // summary further down prints the 16 bytes alone.
  EXPECT_THAT(text, HasSubstr("          Vendor name: ORVEX OPTICS     \n"));
  EXPECT_THAT(text, HasSubstr("            Vendor SN: SN0042           \n"));
  CalculateDMIData(image, 512);
  EXPECT_FLOAT_EQ(getValueAt(0, 1), 41.0f);
  EXPECT_NEAR(getValueAt(0, 2), 3.3f, 1e-5);
  // 7500 uA is stored as 3750 steps of 2 uA and has to come back as 7.5 mA.
  EXPECT_NEAR(getValueAt(0, 3), 7.5f, 1e-4) << "the page counts bias in 2 uA";
  Capture shown;
  // PrintSFPDMI shows the table that CalculateDMIData filled above, preceded by the media summary.
  // The last argument asks for the maker line, which says No because this module's vendor area
  // lacks the name.
  PrintSFPDMI(image, 512, 1);
  const std::string dmi = shown.take();
  EXPECT_THAT(dmi, HasSubstr("              Vendor: ORVEX OPTICS    \n"));
  EXPECT_THAT(dmi, HasSubstr("Zelvor SFP Installed: No\n"));
}

}  // namespace
