// The XML document frame: headers of both formats byte for byte, status
// blocks, wrappers, the version report and the return-code list; values
// escaped and cut so that every document stays well-formed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "build_date.h"
#include "cli/request.h"
#include "cli_fixture.h"
#include "core/prefs.h"
#include "fcmodel/devicedb.h"
#include "xml/xml.h"
#include "xml_check.h"
#include "zv/maker.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// In format 1 the version text ends with a line break, so the closing AppVersion tag opens the
// next line. Format 2 keeps the tag on the same line and adds AppXmlVersion. The tests compare
// whole strings, so a moved blank or line break already fails them.
const std::string kHeader1 =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<Zelvor>\n"
    "    <AppName>Zelvor FCAPI</AppName>\n"
    "    <AppVersion>v2.2.0 Build 0 \n"
    "</AppVersion>\n";
const std::string kHeader2 =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<Zelvor>\n"
    "    <AppName>Zelvor FCAPI</AppName>\n"
    "    <AppVersion>v2.2.0 Build 0 </AppVersion>\n"
    "    <AppXmlVersion>2.0</AppXmlVersion>\n";

class XmlFrameTest : public clitest::CommandLineTest {
 protected:
  // The XML flag is set last, so that nothing InitializeParameters does can undo it.
  // HbaAndTargetWrappers expects format 1 before it has set bXmlOutPut2 itself, so each test must
  // start with that flag clear.
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bXmlOutPut = 1;
  }
  // What the calls since the last take wrote.
  std::string take() {
    // out_ hands back all text so far, and seen_ is the offset up to which it was already taken.
    // Output that a test does not take is therefore joined to the next part it compares.
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  // The two names differ only in their first byte, 0x20 for the node and 0x21 for the port, so a
  // report that swapped them would fail.
  static SDMDevice port(std::uint32_t number, bool virtual_port) {
    SDMDevice d{};
    d.DeviceNumber = number;
    const std::uint8_t wwnn[8] = {0x20, 0, 0, 0x1b, 0x32, 0x80, 0x12, 0x34};
    const std::uint8_t wwpn[8] = {0x21, 0, 0, 0x1b, 0x32, 0x80, 0x12, 0x34};
    std::memcpy(d.DeviceNodeProperty.WWN, wwnn, 8);
    std::memcpy(d.DevicePortProperty.WWN, wwpn, 8);
    // The model is padded with two blanks to eight bytes, while the expected attribute is
    // HBAModel="ZV2562": the padding must be trimmed on output.
    std::memcpy(d.DeviceNodeProperty.Model, "ZV2562  ", 8);
    if (virtual_port) {
      // Interface type 3 makes the port a virtual one, and the 5 then appears as VirtualPort="5"
      // in format 2.
      d.DeviceNodeProperty.InterfaceType = 3;
      d.DeviceNodeProperty.NumberOfPorts = 5;
    }
    return d;
  }
  std::size_t seen_ = 0;
};

TEST_F(XmlFrameTest, HeadersOfBothFormats) {
  XML_EmitMainHeader();
  XML_EmitMainFooter();
  EXPECT_EQ(take(), kHeader1 + "</Zelvor>\n");
  bXmlOutPut2 = 1;
  XML_EmitMainHeader();
  XML_EmitMainFooter();
  EXPECT_EQ(take(), kHeader2 + "</Zelvor>\n");
}

TEST_F(XmlFrameTest, StatusBlocks) {
  // The body is what stands between header and footer, the same in both formats. The rows fix
  // which arguments drop an element: a null message leaves out ErrorMsg, and a reboot value of -1
  // given to the Ex call leaves out Reboot, while 0 and 1 are written.
  struct Case {
    const char* name;
    int (*emit)();
    std::string body;
  } cases[] = {
      {"failure without message",
       [] { return XML_EmitStatusMessage(1, nullptr, 0, 1, 1); },
       "    <Status> 1 </Status>\n    <Reboot> 0 </Reboot>\n"},
      {"with message",
       [] { return XML_EmitStatusMessage(0, "Done", 1, 1, 1); },
       "    <Status> 0 </Status>\n    <ErrorMsg> Done </ErrorMsg>\n    <Reboot> 1 </Reboot>\n"},
      {"no reboot option",
       [] { return XML_EmitStatusMessageNoRebootOption(1, "x", 1, 1); },
       "    <Status> 1 </Status>\n    <ErrorMsg> x </ErrorMsg>\n"},
      {"Ex with reboot -1", [] { return XML_EmitStatusMessageEx(1, nullptr, -1, 1, 1); }, "    <Status> 1 </Status>\n"},
      {"Ex with reboot 0",
       [] { return XML_EmitStatusMessageEx(0, nullptr, 0, 1, 1); },
       "    <Status> 0 </Status>\n    <Reboot> 0 </Reboot>\n"},
      {"Ex with reboot 1",
       [] { return XML_EmitStatusMessageEx(0, nullptr, 1, 1, 1); },
       "    <Status> 0 </Status>\n    <Reboot> 1 </Reboot>\n"},
  };
  for (int format2 : {0, 1}) {
    bXmlOutPut2 = format2;
    for (const Case& c : cases) {
      // The call returns 0 even in the rows that write status 1, so its result must not be read as
      // the status in the document.
      EXPECT_EQ(c.emit(), 0) << c.name;
      EXPECT_EQ(take(), (format2 ? kHeader2 : kHeader1) + c.body + "</Zelvor>\n") << c.name;
    }
  }
  // Without header and footer only the block itself.
  bXmlOutPut2 = 0;
  XML_EmitStatusMessage(3, nullptr, 0, 0, 0);
  EXPECT_EQ(take(), "    <Status> 3 </Status>\n    <Reboot> 0 </Reboot>\n");
}

TEST_F(XmlFrameTest, ValuesAreEscapedAndCutNeverTheMarkup) {
  // The control byte 0x01 may not appear in an XML 1.0 document and comes out as a question mark,
  // whereas the tab is allowed and stays.
  XML_EmitStatusMessage(1, "a<b & \"c\" 'd'>\x01\tz", 0, 1, 1);
  std::string doc = take();
  EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
  EXPECT_THAT(doc, HasSubstr("<ErrorMsg> a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;?\tz </ErrorMsg>\n"));

  const std::string long_message(300, 'm');
  XML_EmitStatusMessage(1, long_message.c_str(), 0, 1, 1);
  doc = take();
  EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
  // The 27 is the markup around the value without the line break: 15 characters up to the value
  // and 12 after it. The line is held to 255 characters, so 228 of the 300 letters remain and the
  // closing tag is kept whole.
  const std::string line = "    <ErrorMsg> " + std::string(255 - 27, 'm') + " </ErrorMsg>\n";
  EXPECT_THAT(doc, HasSubstr(line));

  // An entity is never split at the cut.
  const std::string amps(100, '&');
  // Escaped, the 100 characters become 500. The 228 available would hold 45 entities and three
  // characters of another, so a cut made by length alone would leave a broken entity before the
  // closing tag.
  XML_EmitStatusMessage(1, amps.c_str(), 0, 1, 1);
  doc = take();
  EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
  EXPECT_THAT(doc, HasSubstr("&amp; </ErrorMsg>\n"));
}

// The documents are declared ISO-8859-1: a value's UTF-8 character of that
// set is written as its one byte, any other as a character reference, and a
// byte that starts no UTF-8 character is the ISO-8859-1 character it is.
// Read back by a parser, each is the character meant.
TEST_F(XmlFrameTest, ValuesAreWrittenInTheDeclaredEncoding) {
  // Each row gives the bytes passed in, the bytes expected in the document and the UTF-8 a parser
  // returns. For example C3 A9 is written as the single byte E9 and read back as C3 A9, while E2
  // 82 AC, code point 8364, has no byte in the set and becomes a reference.
  const struct {
    const char* value;
    const char* written;
    const char* read;  // UTF-8, as the parser hands it over
  } cases[] = {
      {"Caf\xC3\xA9", "Caf\xE9", "Caf\xC3\xA9"},
      {"\xE2\x82\xAC 5", "&#8364; 5", "\xE2\x82\xAC 5"},
      {"\xF0\x9F\x99\x82", "&#128578;", "\xF0\x9F\x99\x82"},
      {"Caf\xE9", "Caf\xE9", "Caf\xC3\xA9"},                 // a byte of the set already
      {"end \xC3", "end \xC3", "end \xC3\x83"},               // a character cut short
      {"\xC0\xAF", "\xC0\xAF", "\xC3\x80\xC2\xAF"},            // an overlong form: two bytes of the set
      {"\xED\xA0\x80", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate: no character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    XML_EmitStatusMessage(1, c.value, 0, 1, 1);
    const std::string doc = take();
    EXPECT_THAT(doc, HasSubstr(std::string("<ErrorMsg> ") + c.written + " </ErrorMsg>\n"));
    // The start value matches no row, so a document in which no ErrorMsg element is found fails.
    // The blanks written around the value are not part of the expected text.
    std::string read = "none";
    for (const zvtest::XmlElement& e : zvtest::xml_elements(doc))
      if (e.name == "ErrorMsg") read = e.text;
    EXPECT_EQ(read, c.read) << doc;
  }
}

TEST_F(XmlFrameTest, HbaAndTargetWrappers) {
  // The last two arguments ask for the opening and the closing tag. Without a port only the bare
  // tags are written.
  XML_EmitHBAHeaderFooter(nullptr, 1, 0);
  EXPECT_EQ(take(), "\t<HBA>\n");
  XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  EXPECT_EQ(take(), "\t</HBA>\n");
  XML_EmitHBAHeader(nullptr);
  XML_EmitHBAFooter(nullptr);
  EXPECT_EQ(take(), "     <HBA> \n     </HBA> \n");

  SDMDevice physical = port(3, false);
  SDMDevice virtual_port = port(7, true);
  XML_EmitHBAHeader(&physical);
  EXPECT_EQ(take(),
            "     <HBA> \n"
            "        <HBA Port=\"3\" WWNN=\"20-00-00-1B-32-80-12-34\"         WWPN=\"21-00-00-1B-32-80-12-34\" />\n");
  // With both switches set, the port's line stands between the tags; with both clear, as further
  // down, it is written alone.
  XML_EmitHBAHeaderFooter(&physical, 1, 1);
  EXPECT_EQ(take(),
            "\t<HBA>\n"
            "\t<HBA Port=\"3\" WWNN=\"20-00-00-1B-32-80-12-34\" WWPN=\"21-00-00-1B-32-80-12-34\" />\n"
            "\t</HBA>\n");

  // Format 2 replaces Port by Instance and adds the model. For the same virtual port
  // XML_EmitHBAHeader writes VirtualPort="5", but XML_EmitHBAHeaderFooter writes HBAPort="1".
  bXmlOutPut2 = 1;
  XML_EmitHBAHeader(&virtual_port);
  EXPECT_EQ(take(),
            "     <HBA> \n"
            "        <HBA Instance=\"7\" HBAModel=\"ZV2562\" VirtualPort=\"5\" WWNN=\"20-00-00-1B-32-80-12-34\" "
            "WWPN=\"21-00-00-1B-32-80-12-34\" />\n");
  XML_EmitHBAHeaderFooter(&virtual_port, 0, 0);
  EXPECT_EQ(take(),
            "\t<HBA Instance=\"7\" HBAModel=\"ZV2562\" HBAPort=\"1\" WWNN=\"20-00-00-1B-32-80-12-34\" "
            "WWPN=\"21-00-00-1B-32-80-12-34\" />\n");
  // A Sun-branded board shows "-S" after its model.
  physical.DeviceChipProperty.SubVendorID = zv::kMakerPciVendorId;
  // The suffix goes straight onto the trimmed model: the padded field gives ZV2562-S, with no
  // blanks before the dash.
  physical.DeviceChipProperty.SubSystemID = 0x0170;
  XML_EmitHBAHeader(&physical);
  EXPECT_THAT(take(), HasSubstr("HBAModel=\"ZV2562-S\" HBAPort=\"1\""));

  SDMTarget target{};
  // The names contain zero bytes, so they are copied by length; a string copy would stop after the
  // first byte.
  std::memcpy(target.DiscTargetProperty.NodeWWN, "\x20\x00\x00\x00\xaa\xbb\xcc\xdd", 8);
  std::memcpy(target.DiscTargetProperty.PortWWN, "\x21\x00\x00\x00\xaa\xbb\xcc\xdd", 8);
  XML_EmitTargetHeader(&target);
  XML_EmitTargetFooter();
  EXPECT_EQ(take(),
            "\t<Target>\n\t\t<WWNN>20-00-00-00-AA-BB-CC-DD</WWNN>\n\t\t<WWPN>21-00-00-00-AA-BB-CC-DD</WWPN>\n"
            "\t</Target>\n");

  for (int format2 : {0, 1}) {
    bXmlOutPut2 = format2;
    // The status block is nested inside the target, and the target inside the adapter wrapper. The
    // port's line differs between the formats, so only its common tail is compared.
    XML_EmitErrorMessage(&physical, &target, 1, "Target not ready", 0);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_THAT(doc, HasSubstr("\t\t<WWPN>21-00-00-00-AA-BB-CC-DD</WWPN>\n    <Status> 1 </Status>\n"
                               "    <ErrorMsg> Target not ready </ErrorMsg>\n    <Reboot> 0 </Reboot>\n"
                               "\t</Target>\n"));
    // The closing wrapper names the port again before it closes.
    EXPECT_THAT(doc, HasSubstr("WWPN=\"21-00-00-1B-32-80-12-34\" />\n\t</HBA>\n</Zelvor>\n"));
  }
}

TEST_F(XmlFrameTest, VersionReport) {
  for (int format2 : {0, 1}) {
    bXmlOutPut2 = format2;
    EXPECT_EQ(XML_EmitAppBuildInfo(1), 0);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    // The fixed text stops at the opening BuildDate tag because the date changes with the build.
    // The pattern below checks the date, and the last check resumes at the closing tag.
    EXPECT_THAT(doc, HasSubstr("    <VersionInfo>\n\t<Name>Zelvor FCAPI</Name>\n\t<Version>v2.2.0 Build 0 </Version>\n"
                               "\t<Desc>Zelvor FC/FCoE Common Library</Desc>\n\t<BuildType>Release</BuildType>\n"
                               "\t<BuildDate>"));
    // The library's own build date and time.
    EXPECT_TRUE(std::regex_search(
        doc, std::regex(std::string("\t<BuildDate>") + zvtest::kBuildDateTime + "</BuildDate>\n")))
        << doc;
    EXPECT_THAT(doc, HasSubstr("</BuildDate>\n    </VersionInfo>\n    <Status> 0 </Status>\n"));
  }
  XML_EmitAppBuildInfo(0);
  // A reverse search from position 0 can match only at the start, so this proves that nothing, not
  // even the XML header, comes before the block.
  EXPECT_EQ(take().rfind("    <VersionInfo>\n", 0), 0u);
}

TEST_F(XmlFrameTest, ReturnCodeList) {
  // The lines cover the reader's rules. Comments and empty lines are skipped, and runs of commas
  // and equals signs count as one separator. Blanks around a field and the carriage return are
  // dropped. With two texts the last becomes the description, and a code that is no number is
  // written as 0.
  install_file("fctcli-exitcodes.txt",
               "   # comment after blanks\n"
               "\n"
               "- a dashed comment\n"
               "0=Success,The command completed\n"
               "8 = HBA_NOT_FOUND\n"
               "14=Name,first text,second text\r\n"
               "15,,=,Runs,,of separators==\n"
               "x=Word<&>\n");
  SetTCLIPath();
  EXPECT_EQ(XML_DisplayAppExitCodes(0), 0);
  const std::string doc = take();
  EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
  EXPECT_THAT(doc, HasSubstr("    </VersionInfo>\n\t<AppReturnCodes>\n"
                             "\t\t<ReturnCode Number=\"0\" Name=\"Success\"  Description=\"The command completed\"/>\n"
                             "\t\t<ReturnCode Number=\"8\" Name=\"HBA_NOT_FOUND\"  Description=\"\"/>\n"
                             "\t\t<ReturnCode Number=\"14\" Name=\"Name\"  Description=\"second text\"/>\n"
                             "\t\t<ReturnCode Number=\"15\" Name=\"Runs\"  Description=\"of separators\"/>\n"
                             "\t\t<ReturnCode Number=\"0\" Name=\"Word&lt;&amp;&gt;\"  Description=\"\"/>\n"
                             "\t</AppReturnCodes>\n    <Status> 0 </Status>\n"));

  // A line longer than the reader takes is cut: its tail is no code line of
  // its own.
  install_file("fctcli-exitcodes.txt", "16=Long," + std::string(247, 'd') + "99=TAIL,text\n1=One,x\n");
  SetTCLIPath();
  EXPECT_EQ(XML_DisplayAppExitCodes(0), 0);
  const std::string cut = take();
  EXPECT_THAT(cut, HasSubstr("\t\t<ReturnCode Number=\"16\" Name=\"Long\"  Description=\"ddd"));
  EXPECT_THAT(cut, HasSubstr("ddd\"/>\n\t\t<ReturnCode Number=\"1\" Name=\"One\""));
  // The number, the name and their separators take 8 characters and the letters 247, so exactly
  // 255 come before the tail. A reader that took 255 and simply read on would find 99=TAIL,text
  // looking like a line of its own.
  EXPECT_THAT(cut, Not(HasSubstr("Number=\"99\"")));

  // With the file gone the call returns 1 but still writes a well-formed document. The file has to
  // be opened before the list's opening tag is written, or an AppReturnCodes tag would appear in
  // the failing document.
  std::remove((system_file(ZV_DEFAULT_INSTALLATION_DIR) + "/fctcli-exitcodes.txt").c_str());
  EXPECT_EQ(XML_DisplayAppExitCodes(0), 1);
  const std::string failed = take();
  EXPECT_EQ(zvtest::xml_error(failed), "") << failed;
  EXPECT_THAT(failed, Not(HasSubstr("AppReturnCodes")));
  EXPECT_THAT(failed, HasSubstr("    <Status> 1 </Status>\n    <ErrorMsg> Unable to open file &apos;"));
  EXPECT_THAT(failed, HasSubstr("fctcli-exitcodes.txt&apos; for reading! </ErrorMsg>\n"));
}

}  // namespace
