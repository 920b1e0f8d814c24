// The VPD decoding over fixture blobs, and the VPD, PCI function, serdes,
// version, FCF VLAN and SmartSAN reports on port records that no library
// opened: every document well-formed, whatever the bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "cli_fixture.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "xml/vpd.h"
#include "xml/xml.h"
#include "xml_check.h"
#include "zvsim/images_nvram.h"

using ::testing::HasSubstr;
using ::testing::Not;
using zvsim::fixtures::VpdImage;
using zvsim::fixtures::VpdKeyword;

namespace {

// Feeds hand-made port records and byte blobs to the XML report writers, captures what they print
// and checks return codes, expected fragments and whether the captured text parses. The fixture
// switches XML output on, and take() hands out just the text printed since its last call, so a
// test emits, takes, then checks, in that order. Blobs start from good() or raw bytes and pass
// through decoded(), which frames the bare attribute list as a document. Records are linked into
// the global device list for the all-ports reports only, and the list head saved in SetUp is put
// back at the end.
class XmlVpdTest : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bXmlOutPut = 1;
    // A copy of the global list head by value. Tests point firstDevice at records on their own
    // stack, so the head must be put back before later code walks the list.
    list_ = *GetMyDeviceList();
  }
  void TearDown() override {
    *GetMyDeviceList() = list_;
    // The format flags are globals and would carry over into the next test; clearing bXmlOutPut2
    // here also covers a test that leaves early with it set.
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    CommandLineTest::TearDown();
  }
  // out_ keeps growing, and seen_ marks how much of it has been handed out: with 100 characters
  // captured and seen_ at 60, the result is the last 40 and seen_ becomes 100. Ignoring the result
  // simply discards the pending text.
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  // The decoded attributes of a blob as one document.
  std::string decoded(SDMDevice* d, const std::vector<std::uint8_t>& b) {
    // Drops what an earlier call left behind, so that the returned document starts at the main
    // header.
    take();
    XML_EmitMainHeader();
    PrintVdpXML(d, b.data(), static_cast<int>(b.size()));
    // PrintVdpXML leaves its element open after the last attribute; without this line the document
    // could not parse.
    zvxml::line("/>");
    XML_EmitMainFooter();
    return take();
  }
  // A port no library opened: every driver read of it fails.
  static SDMDevice port(std::uint16_t id, std::uint32_t number = 3) {
    SDMDevice d{};
    d.DeviceNumber = number;
    d.DeviceHandle = 0xFFFFFFF0;
    d.DeviceChipProperty.DeviceID = id;
    // The port number becomes the last byte of the name, so records with different numbers below
    // 256 have different WWPNs; number 7 ends in 07.
    const std::uint8_t wwpn[8] = {0x21, 0, 0, 0x1b, 0x32, 0x80, 0x12, static_cast<std::uint8_t>(number)};
    std::memcpy(d.DevicePortProperty.WWN, wwpn, 8);
    // The two trailing blanks belong to the value and appear again in the expected Model element
    // of the small reports.
    std::memcpy(d.DeviceNodeProperty.Model, "ZV2562  ", 8);
    return d;
  }
  // A complete blob that the tests then damage. Its identifier holds characters that XML must
  // escape, YA is a keyword the reports are expected to leave out, and RM, V9 and VV spell the
  // flash image version in three ways.
  static VpdImage good() {
    VpdImage v;
    v.id = "Zelvor 8Gb FC <dual> & \"port\"";
    v.read_only = {VpdKeyword::text("PN", "PX2810403-02"), VpdKeyword::text("EC", "H"),
                   VpdKeyword::text("SN", "ZV25A10001"),   VpdKeyword::text("V3", "9.08.02"),
                   VpdKeyword::text("FC", "5"),            VpdKeyword::text("YA", "asset"),
                   VpdKeyword::text("RM", "v03.10.07"),    VpdKeyword::text("V9", "03.10.07"),
                   VpdKeyword::text("VV", "MBI 3.10.07 ZV27")};
    v.read_write = {VpdKeyword::text("FN", "FRU-1")};
    return v;
  }
  SDMDeviceList list_{};
  std::size_t seen_ = 0;
};

// Decodes one blob with a 0x2532 record, a 0x8432 record and no record. The loop holds what must
// not depend on the device; the checks after it hold what does: V3 comes out as FirmwareVersion
// for 0x2532 alone.
TEST_F(XmlVpdTest, KeywordsByChipCode) {
  SDMDevice chip12 = port(0x2532), chip13 = port(0x8432);
  const std::vector<std::uint8_t> b = good().bytes();
  const std::string older = decoded(&chip12, b), newer = decoded(&chip13, b), bare = decoded(nullptr, b);
  for (const std::string* s : {&older, &newer, &bare}) {
    EXPECT_EQ(zvtest::xml_error(*s), "") << *s;
    // The identifier sits in a quoted attribute, so a raw quote would end the value early and a
    // raw ampersand or opening bracket would break the document.
    EXPECT_THAT(*s, HasSubstr("\t\t<VPD ProductIdentifier=\"Zelvor 8Gb FC &lt;dual&gt; &amp; &quot;port&quot;\"\n"));
    EXPECT_THAT(*s, HasSubstr("\t\tPartNumber=\"PX2810403-02\"\n"));
    // From here on the leading newline pins the start of the attribute name, so a longer name with
    // the same ending cannot match. It also fixes that these lines are not indented, unlike
    // PartNumber.
    EXPECT_THAT(*s, HasSubstr("\nEnginerringDateCode=\"H\"\n"));
    EXPECT_THAT(*s, HasSubstr("\nSerialNumber=\"ZV25A10001\"\n"));
    EXPECT_THAT(*s, HasSubstr("\nFcCode=\"5\"\n"));
    EXPECT_THAT(*s, HasSubstr("\nFRUNumber=\"FRU-1\"\n"));
    // RM, V9 and VV each in an attribute of its own; VV's digits, as the
    // text report shows them.
    EXPECT_THAT(*s, HasSubstr("\nFlashImageVersion=\"v03.10.07\"\n"));
    EXPECT_THAT(*s, HasSubstr("\nFlashImageVersionV9=\"03.10.07\"\n"));
    // The text "MBI 3.10.07 ZV27" loses its letters, dots and blanks; 3, 10, 07 and 27 joined give
    // 3100727.
    EXPECT_THAT(*s, HasSubstr("\nFlashImageVersionVura=\"3100727\"\n"));
    EXPECT_THAT(*s, Not(HasSubstr("asset")));
  }
  EXPECT_THAT(older, HasSubstr("\nFirmwareVersion=\"9.08.02\"\n"));
  EXPECT_THAT(newer, Not(HasSubstr("FirmwareVersion")));
  EXPECT_THAT(bare, Not(HasSubstr("FirmwareVersion")));
}

// Each case must still give a document that parses, and its fragment shows how far the decoder
// got: an empty identifier where the first item could not be used, or the items read before the
// damage.
TEST_F(XmlVpdTest, MalformedBlobsStayOneElement) {
  SDMDevice chip12 = port(0x2532);
  VpdImage no_start = good();
  std::vector<std::uint8_t> headless = no_start.bytes();
  headless[0] = 0x90;  // an area tag where the identifier was
  VpdImage no_end = good();
  // Without the end tag the walk runs into filler after the last item; the serial number, which
  // comes earlier, must still be printed.
  no_end.end = false;
  no_end.fill = 0x41;
  std::vector<std::uint8_t> overrun = good().bytes();
  // The serial number's length now runs past the 512 bytes.
  const std::string sn = "SN";
  const auto at = std::search(overrun.begin(), overrun.end(), sn.begin(), sn.end());
  // Has to stop the test: with the keyword not found, the write to at[2] would land outside the
  // vector.
  ASSERT_NE(at, overrun.end());
  // A keyword item is two letters, one length byte and the data, so at[2] is the length, and 0xFF
  // claims 255 bytes.
  at[2] = 0xFF;
  std::vector<std::uint8_t> long_id(512, 'x');
  long_id[0] = 0x82;
  // The length is little-endian: FF 01 is 0x01FF, or 511. With the three header bytes the item
  // needs 514 bytes where 512 exist, and the expected result is an empty identifier, not a
  // shortened one.
  long_id[1] = 0xFF;
  long_id[2] = 0x01;
  // 0xC8 repeated is not valid UTF-8, so copying these bytes through unchanged could not give a
  // well-formed UTF-8 document.
  std::vector<std::uint8_t> high(512, 0xC8);
  std::vector<std::uint8_t> twice = good().bytes();
  // XML forbids the same attribute twice in one element, so a repeated keyword cannot simply be
  // printed again.
  std::copy(twice.begin(), twice.begin() + 40, twice.begin() + 200);  // a second identifier and keywords
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* has;
  } cases[] = {
      {"no start tag", headless, "\t\t<VPD ProductIdentifier=\"\"\n"},
      {"no end tag", no_end.bytes(), "SerialNumber=\"ZV25A10001\""},
      {"item past the end", overrun, "\t\tPartNumber=\"PX2810403-02\"\n"},
      {"identifier past the end", long_id, "\t\t<VPD ProductIdentifier=\"\"\n"},
      {"high bytes", high, "<VPD ProductIdentifier="},
      {"repeated items", twice, "SerialNumber="},
      {"empty", {}, "\t\t<VPD ProductIdentifier=\"\"\n"},
  };
  for (const Case& c : cases) {
    // In the empty case the size is 0 and data() may be null; the element must be written all the
    // same.
    const std::string s = decoded(&chip12, c.bytes);
    EXPECT_EQ(zvtest::xml_error(s), "") << c.name << "\n" << s;
    EXPECT_THAT(s, HasSubstr(c.has)) << c.name;
  }
  // The item that runs past the end ends the walk: nothing after it.
  EXPECT_THAT(decoded(&chip12, overrun), Not(HasSubstr("FirmwareVersion")));
}

// Goes through the outcomes by return code: 0 for a port without VPD, 164 for a failed read, 8 for
// a null port or an empty device list.
TEST_F(XmlVpdTest, PortReportsWithoutADriver) {
  SDMDevice old = port(0x2322), chip12 = port(0x2532, 7);
  // A chip without VPD gets the empty element; no driver call is made.
  EXPECT_EQ(XML_EmitHbaVPDInfo(&old, 1, 1), 0);
  std::string s = take();
  EXPECT_EQ(zvtest::xml_error(s), "") << s;
  EXPECT_THAT(s, HasSubstr("<VPD>\n\t\t<VPD ProductIdentifier=\"\"/>\n</VPD>\n"));
  EXPECT_THAT(s, HasSubstr("<Status> 0 </Status>"));

  // A refused read ends as the text form does (164, VPD unreadable), in
  // both formats, and says why.
  EXPECT_EQ(XML_EmitHbaVPDInfo(&chip12, 1, 1), 164);
  s = take();
  EXPECT_EQ(zvtest::xml_error(s), "") << s;
  EXPECT_THAT(s, HasSubstr("<VPD>\n</VPD>\n"));
  // The fragment stops at "(x" because the number behind it is not part of what is being checked.
  EXPECT_THAT(s, HasSubstr("Unable to read VPD of this HBA (Instance 7). Error=(x"));
  // The second format says why in its status element too.
  bXmlOutPut2 = 1;
  EXPECT_EQ(XML_EmitHbaVPDInfo(&chip12, 1, 1), 164);
  s = take();
  EXPECT_EQ(zvtest::xml_error(s), "") << s;
  EXPECT_THAT(s, HasSubstr("<Status> 1 </Status>"));
  EXPECT_THAT(s, HasSubstr("<ErrorMsg> Unable to read VPD of this HBA (Instance 7). Error=(x"));
  bXmlOutPut2 = 0;

  EXPECT_EQ(XML_EmitHbaVPDInfo(nullptr, 0, 0), 8);
  EXPECT_THAT(take(), HasSubstr("Unable to locate the specified HBA!"));

  // The all-ports form skips chips up to code 9 and keeps an earlier failure.
  SDMDevice skipped = port(0x5432, 1), failing = port(0x2532, 2), empty = port(0x2322, 4);
  // The chain is 0x5432, 0x2532, 0x2322, and count is set to match it. Neither the first nor the
  // last port may appear in the output, and the 164 from the middle one must still be the result
  // once the last has been passed.
  skipped.next = &failing;
  failing.next = &empty;
  GetMyDeviceList()->firstDevice = &skipped;
  GetMyDeviceList()->count = 3;
  EXPECT_EQ(XML_EmitAllHBAsVPDData(), 164);
  s = take();
  EXPECT_EQ(zvtest::xml_error(s), "") << s;
  EXPECT_THAT(s, Not(HasSubstr("Port=\"1\"")));
  EXPECT_THAT(s, HasSubstr("Port=\"2\""));
  EXPECT_THAT(s, Not(HasSubstr("Port=\"4\"")));
  EXPECT_THAT(s, HasSubstr("Unable to get VPD data for all HBAs!"));
  // Unlinks the stack records before they go out of scope; the empty list is also the next case.
  GetMyDeviceList()->firstDevice = nullptr;
  GetMyDeviceList()->count = 0;
  EXPECT_EQ(XML_EmitAllHBAsVPDData(), 8);
  EXPECT_THAT(take(), HasSubstr("No compatible HBA(s) found in current system !"));
}

// The reports treat an unreadable port differently: PCI falls back to stored values and returns 0,
// serdes gives up with 700, and the reports in the table return 0 for the same port.
TEST_F(XmlVpdTest, PciSerdesAndSmallReports) {
  SDMDevice p = port(0x2532, 5);
  p.DeviceChipProperty.PciBusNumber = 0x1141;  // only the low byte counts
  // One byte packs device and function: 0x0A is 00001 010 in binary, so the device is 0x0A >> 3 =
  // 1 and the function 0x0A & 7 = 2. The bus is 0x41, or 65.
  p.DeviceChipProperty.PciSlotNumber = 0x0A;
  // The driver read fails: the record's copy is written, status 1.
  EXPECT_EQ(XML_EmitHbaPCIFunction(&p, 1, 1), 0);
  std::string s = take();
  EXPECT_EQ(zvtest::xml_error(s), "") << s;
  EXPECT_THAT(s, HasSubstr("<PCIFunction>\n\t\t<PCI BusNum=\"65\"/>\n\t\t<PCI DeviceNum=\"1\"/>\n"
                           "\t\t<PCI FunctionNum=\"2\"/>\n</PCIFunction>\n"));
  EXPECT_THAT(s, HasSubstr("<Status> 1 </Status>"));
  EXPECT_EQ(XML_EmitHbaPCIFunction(nullptr, 1, 1), 8);
  EXPECT_THAT(take(), HasSubstr("Unable to locate the specified HBA!"));
  GetMyDeviceList()->firstDevice = &p;
  EXPECT_EQ(XML_EmitAllAdaptersPCIFunction(), 0);
  s = take();
  EXPECT_EQ(zvtest::xml_error(s), "") << s;
  // The all-adapters form ends with status 0 for the same port that gave status 1 in the single
  // form.
  EXPECT_THAT(s, HasSubstr("<Status> 0 </Status>"));
  GetMyDeviceList()->firstDevice = nullptr;

  EXPECT_EQ(XML_EmitReadAdaptersSerdesParams(&p), 700);
  s = take();
  EXPECT_EQ(zvtest::xml_error(s), "") << s;
  EXPECT_THAT(s, HasSubstr("Unable to read serdes parameter!"));
  EXPECT_EQ(XML_EmitReadAdaptersSerdesParams(nullptr), 8);
  // Discards the null port's text, which would otherwise end up in the first table case.
  take();

  // The reports take different arguments, so each row wraps its call in a lambda; having no
  // captures, it converts to a plain function pointer. A null image path gives N/A and 0.00.00
  // whatever version is passed, and a SmartSAN value of 2 prints Disabled just as 0 does.
  struct Case {
    const char* name;
    int (*emit)(SDMDevice*);
    const char* has;
  } cases[] = {
      {"mbi", [](SDMDevice* d) { return XML_EmitDisplayHbaMultibootVersion(d, "3.10<7>", 1, 1); },
       "<Info>\n\t\t<Model>ZV2562  </Model>\n\t\t<MBIVersion>3.10&lt;7&gt;</MBIVersion>\n</Info>\n"},
      {"crb", [](SDMDevice* d) { return XML_EmitDisplayHbaCRBInitVersion(d, "1.2", 1, 1); },
       "\t\t<CRBInitVersion>1.2</CRBInitVersion>\n"},
      {"ffv", [](SDMDevice* d) { return XML_EmitDisplayHbaFFVVersion(d, "9.08.02", 1, 1); }, "\t\t<FFV>9.08.02</FFV>\n"},
      {"image", [](SDMDevice*) { return XML_EmitDisplayImageMultibootVersion("/tmp/a&b.bin", "3.10", 1); },
       "\t\t<MBIFile>/tmp/a&amp;b.bin</MBIFile>\n\t\t<MBIVersion>3.10</MBIVersion>\n"},
      {"no image", [](SDMDevice*) { return XML_EmitDisplayImageMultibootVersion(nullptr, "3.10", 1); },
       "\t\t<MBIFile>N/A</MBIFile>\n\t\t<MBIVersion>0.00.00</MBIVersion>\n"},
      {"fcf", [](SDMDevice* d) { return XML_DisplayFCFPrimaryVLanIdSettings(d, -1, 1, 1, 1); },
       "<FCF>\n<PrimaryVLANId>-1</PrimaryVLANId>\n<PrimaryVLANIdSelectionEnable>1</PrimaryVLANIdSelectionEnable>\n</FCF>\n"},
      {"smartsan on", [](SDMDevice* d) { return XML_EmitGetSmartSANFCStatus(d, 1, 1, 1); },
       "<SmartSANInfo>\n<SmartSAN>Enabled</SmartSAN>\n</SmartSANInfo>\n"},
      {"smartsan off", [](SDMDevice* d) { return XML_EmitGetSmartSANFCStatus(d, 0, 1, 0); }, "<SmartSAN>Disabled</SmartSAN>"},
      {"smartsan 2", [](SDMDevice* d) { return XML_EmitGetSmartSANFCStatus(d, 2, 1, 1); }, "<SmartSAN>Disabled</SmartSAN>"},
  };
  // The fragments must be the same in both formats, so one table serves both passes.
  for (int format2 : {0, 1}) {
    bXmlOutPut2 = format2;
    for (const Case& c : cases) {
      EXPECT_EQ(c.emit(&p), 0) << c.name;
      s = take();
      EXPECT_EQ(zvtest::xml_error(s), "") << c.name << "\n" << s;
      EXPECT_THAT(s, HasSubstr(c.has)) << c.name;
    }
  }
  bXmlOutPut2 = 0;
  // Without the HBA wrapper nothing names the port.
  XML_EmitGetSmartSANFCStatus(&p, 1, 1, 0);
  EXPECT_THAT(take(), Not(HasSubstr("<HBA")));
}

}  // namespace
