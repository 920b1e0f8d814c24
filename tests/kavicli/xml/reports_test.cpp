// The host and adapter list reports and the port general information report
// of both formats, on port records: the rules of each attribute and the
// documents they make.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "cli/request.h"
#include "cli_fixture.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/enginecalls.h"
#include "xml/reports.h"
#include "xml/xml.h"
#include "xml_check.h"
#include "zv/maker.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

int g_temperature_rc = 0;
// The record is filled even when a failing code is returned, so a report that ignored the code
// would show 41.5 instead of the error text. The two 16-bit parts are the digits before and after
// the point.
int temperature(SDMDevice*, void* record) {
  const std::uint16_t parts[2] = {41, 5};
  std::memcpy(record, parts, sizeof parts);
  return g_temperature_rc;
}
int mac(SDMDevice*, std::uint8_t* out) {
  const std::uint8_t m[6] = {0x00, 0x0e, 0x1e, 0xaa, 0xbb, 0xcc};
  std::memcpy(out, m, 6);
  return 0;
}

class XmlReportsTest : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bXmlOutPut = 1;
    zvxml::ReportRoutines r{.board_temperature = temperature};
    zvxml::set_report_routines(&r);
    // The current table is copied and only the address call replaced, so the other engine calls
    // keep their behaviour.
    zvengine::EngineCalls c = zvengine::engine_calls();
    c.device_mac_address = mac;
    zvengine::set_engine_calls(&c);
    // Tests overwrite the global list header with ports that live on their own stack. The saved
    // copy lets TearDown put it back.
    list_ = *GetMyDeviceList();
  }
  // The list is restored before the base class tears down, since by now its pointers may lead to
  // ports of a test body that has ended. Null drops the test's tables, and both format flags are
  // cleared because they are global.
  void TearDown() override {
    *GetMyDeviceList() = list_;
    zvxml::set_report_routines(nullptr);
    zvengine::set_engine_calls(nullptr);
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    CommandLineTest::TearDown();
  }
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    // Moving the mark makes each part count once, so a later check for missing text is not
    // disturbed by an earlier report.
    seen_ = all.size();
    return part;
  }
  // A port of the given PCI device id whose flashed versions are all valid.
  static SDMDevice port(std::uint16_t id, std::uint32_t number = 0) {
    // The record starts zeroed. The version strings below are copied without their terminator and
    // rely on the zeros that follow them in the field.
    SDMDevice d{};
    d.DeviceNumber = number;
    d.DeviceHandle = 0xFFFFFFFF;
    d.DeviceChipProperty.DeviceID = id;
    d.DeviceChipProperty.SubVendorID = zv::kMakerPciVendorId;
    // The port number is the last byte of both names, so port 1 is shown as
    // 20-00-00-1B-32-80-12-01 and its line can be told from the others.
    const std::uint8_t wwnn[8] = {0x20, 0, 0, 0x1b, 0x32, 0x80, 0x12, static_cast<std::uint8_t>(number)};
    const std::uint8_t wwpn[8] = {0x21, 0, 0, 0x1b, 0x32, 0x80, 0x12, static_cast<std::uint8_t>(number)};
    std::memcpy(d.DeviceNodeProperty.WWN, wwnn, 8);
    std::memcpy(d.DevicePortProperty.WWN, wwpn, 8);
    std::memcpy(d.DeviceNodeProperty.Model, "ZV2562", 6);
    std::memcpy(d.DeviceNodeProperty.OptionRomVersion, "3.21", 4);
    std::memcpy(d.DeviceNodeProperty.FirmwareVersion, "8.07.00", 7);
    // The value sets bits 0, 1, 2, 5 and 6. A case that clears the field gets N/A for the FCode,
    // EFI and firmware versions, although their bytes are still filled in.
    d.DeviceNodeProperty.BIValid = 0x67;
    // These bytes are written as 1.02.03 where three parts are shown and as 1.02 where two are:
    // the parts after the first are padded to two digits.
    const std::uint8_t v[4] = {1, 2, 3, 0};
    for (std::uint8_t* f : {d.DeviceNodeProperty.BIFwVersion, d.DeviceNodeProperty.BIEfiVersion,
                            d.DeviceNodeProperty.BIFCodeVersion, d.DeviceNodeProperty.MpiFwVersion,
                            d.DeviceNodeProperty.PepFwVersion, d.DeviceNodeProperty.BIMpiFwVersion,
                            d.DeviceNodeProperty.BIPepFwVersion})
      std::memcpy(f, v, 4);
    return d;
  }
  SDMDeviceList list_{};
  std::size_t seen_ = 0;
};

TEST_F(XmlReportsTest, AdapterListCountsPortsOrAdapters) {
  // Two ports of one adapter, then another adapter, then the first again.
  SDMDevice a = port(0x2312, 0), b = port(0x2312, 1), c = port(0x2312, 2), d = port(0x2312, 3);
  // The first two serials differ only in case and must count as one adapter.
  std::memcpy(a.DeviceNodeProperty.SerialNumber, "AB123", 5);
  std::memcpy(b.DeviceNodeProperty.SerialNumber, "ab123", 5);
  std::memcpy(c.DeviceNodeProperty.SerialNumber, "CD456", 5);
  std::memcpy(d.DeviceNodeProperty.SerialNumber, "AB123", 5);
  a.next = &b;
  b.next = &c;
  c.next = &d;
  *GetMyDeviceList() = SDMDeviceList{4, &a, &d};
  XML_EmitDisplayZelvorAdapters();
  std::string out = take();
  EXPECT_THAT(out, HasSubstr("\t\t<HBA Port=\"1\" WWNN=\"20-00-00-1B-32-80-12-01\" WWPN=\"21-00-00-1B-32-80-12-01\" />\n"));
  EXPECT_THAT(out, HasSubstr("\t\t<NumOfHBA>4</NumOfHBA>\n"));
  // Format 1 counts ports and gives 4. Format 2 counts a new adapter wherever the serial differs
  // from that of the port before, so the fourth port, back at the first serial, is counted again:
  // 1 for the first two, then 2 and 3.
  bXmlOutPut2 = 1;
  XML_EmitDisplayZelvorAdapters();
  out = take();
  EXPECT_THAT(out, HasSubstr("\t\t<HBA Instance=\"2\" HBAModel=\"ZV2562\" HBAPort="));
  EXPECT_THAT(out, HasSubstr("\t\t<NumOfHBA>3</NumOfHBA>\n"));

  *GetMyDeviceList() = SDMDeviceList{};
  for (int f : {0, 1}) {
    bXmlOutPut2 = f;
    XML_EmitDisplayZelvorAdapters();
    EXPECT_EQ(take(), "\t\t<NumOfHBA>0</NumOfHBA>\n");
  }
}

// A host without adapters: the host is described, and the document says
// there is no adapter with a failing status, as the text form does with its
// code.
TEST_F(XmlReportsTest, HostDocumentsOfBothFormats) {
  *GetMyDeviceList() = SDMDeviceList{};
  for (int f : {0, 1}) {
    bXmlOutPut2 = f;
    // The call returns 0 although the document carries status 1; the missing adapter is told only
    // in the document.
    EXPECT_EQ(XML_EmitSysGenInfo(1), 0);
    const std::string out = take();
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_THAT(out, HasSubstr("\t<Host>\n\t\t<Name>"));
    // Both sides are truth values, so this one check demands the element in format 2 and forbids
    // it in format 1.
    EXPECT_EQ(out.find("\t\t\t<FOAPIVersion>") != std::string::npos, f == 1);
    EXPECT_THAT(out, HasSubstr("\t\t<NumOfHBA>0</NumOfHBA>\n\t</Host>\n    <Status> 1 </Status>\n"
                               "    <ErrorMsg> No compatible HBA(s) found in current system ! </ErrorMsg>\n"));
  }
}

TEST_F(XmlReportsTest, AdapterSummary) {
  SDMDevice d = port(0x2312);
  std::memcpy(d.DeviceNodeProperty.DriverVersion, "10.1.0", 6);
  // A null port gives code 8 and no output at all, even though header and footer were asked for,
  // so no half document is left behind.
  EXPECT_EQ(XML_EmitHBAInformation(nullptr, 1, 1), 8);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(XML_EmitHBAInformation(&d, 0, 0), 0);
  const std::string out = take();
  EXPECT_THAT(out, testing::StartsWith("<HBAGeneralInfo>\n\t\t<HBA Model=\"ZV2562\"\n\t\tAlias=\""));
  EXPECT_THAT(out, HasSubstr("\t\tDriverVersion=\"10.1.0\"\n\t\tDriverFirmwareVersion=\"8.07.00\"/>\n"
                             "</HBAGeneralInfo>\n"));
  // Six of the seven lines are named by the checks above; the other one stands between Alias and
  // DriverVersion. An added or lost attribute line changes the count.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 7);
  EXPECT_EQ(XML_EmitHBAInformation(&d, 1, 1), 0);
  EXPECT_EQ(zvtest::xml_error(take()), "");
}

TEST_F(XmlReportsTest, GeneralInformationAttributes) {
  // Each case starts from a fresh port, which shape may alter before the report is made. The has
  // texts must occur and the lacks texts must not; several has texts span line breaks and so fix
  // the order of neighbouring attributes too.
  struct Case {
    const char* name;
    std::uint16_t id;
    void (*shape)(SDMDevice&);
    int format2;
    std::vector<std::string> has;
    std::vector<std::string> lacks;
  } cases[] = {
      {"2 Gb board, format 1", 0x2312, nullptr, 0,
       {"\t\tOptionROMFCodeVersion=\"N/A\"\n\t\tOptionROMEFIVersion=\"N/A\"\n\t\tOptionROMFirmwareVersion=\"N/A\"\n"},
       {}},
      {"2 Gb board, format 2", 0x2312, nullptr, 1, {"\t\tHBAPort="}, {"Flash"}},
      {"family 7: no firmware line", 0x6322, nullptr, 0,
       {"\t\tOptionROMFCodeVersion=\"1.02.03\"\n\t\tOptionROMEFIVersion=\"1.02\"\n\t\tTargetCount"},
       {"OptionROMFirmwareVersion"}},
      {"family 12: two-part FCode", 0x2532, nullptr, 0,
       {"\t\tOptionROMFCodeVersion=\"1.02\"\n", "\t\tOptionROMFirmwareVersion=\"1.02.03\"\n"},
       {}},
      {"nothing flashed", 0x2532, [](SDMDevice& d) { d.DeviceNodeProperty.BIValid = 0; }, 0,
       {"\t\tOptionROMFCodeVersion=\"N/A\"\n\t\tOptionROMEFIVersion=\"N/A\"\n\t\tOptionROMFirmwareVersion=\"N/A\"\n"},
       {}},
      {"speeds and modes", 0x2532,
       [](SDMDevice& d) {
         d.DevicePortProperty.PortSpeed = 0x16;
         d.DevicePortProperty.ConnectionMode = 1;
         // The supported speeds come from the first reserved byte. 0x38 has bits 3, 4 and 5 set,
         // which read 4, 8 and 16 Gbps; the next case sets bits 0 and 2, which read 1 and 10.
         std::uint8_t mask = 0x38;
         std::memcpy(d.DevicePortProperty.Reserved, &mask, 1);
       },
       1,
       // The supported speeds are those of the mask the driver reports.
       {"\t\tActualConnectionMode=\"Point To Point\"\n\t\tActualDataRate=\"16 Gbps\"\n\t\tsupportedSpeed=\"4 8 16 Gbps\"\n",
        "\t\tPortType=\"NPort\"\n"},
       {}},
      {"a speed mask of bits 0 and 2", 0x2532,
       [](SDMDevice& d) {
         // A speed code of 3 has no name in the report and gives Unknown, where 0x16 above gave 16
         // Gbps.
         d.DevicePortProperty.PortSpeed = 0x03;
         d.DevicePortProperty.ConnectionMode = 2;
         std::uint8_t mask = 0x05;
         std::memcpy(d.DevicePortProperty.Reserved, &mask, 1);
       },
       1, {"\t\tActualConnectionMode=\"Loop\"\n\t\tActualDataRate=\"Unknown\"\n\t\tsupportedSpeed=\"1 10 Gbps\"\n", "\"NLPort\""},
       {}},
      // Without a mask, the port's own list: the text report's words for the
      // chip, 10 Gbps for the converged chips whose text leaves it empty, and
      // no speed where the chip's are unknown.
      {"no mask, an 8 Gb chip", 0x2532, nullptr, 1, {"\t\tsupportedSpeed=\"2 4 8 Gbps\"\n"}, {}},
      {"no mask, a converged chip", 0x8031, nullptr, 1, {"\t\tsupportedSpeed=\"10 Gbps\"\n"}, {}},
      {"no mask, a chip of unknown speeds", 0x8032, nullptr, 1, {"\t\tsupportedSpeed=\"Gbps\"\n"}, {}},
      {"Dorrit MPI not running", 0x2071,
       [](SDMDevice& d) {
         d.DeviceChipProperty.SubSystemID = 0x0292;
         // Only the running version is overwritten. Three bytes of 0xFF read as Not Running, while
         // the flashed version has its own field and still shows 1.02.03.
         std::memset(d.DeviceNodeProperty.MpiFwVersion, 0xFF, 3);
       },
       1,
       {"\t\tRunningMPIFirmwareVersion=\"Not Running\"\n\t\tRunningPEPFirmwareVersion=\"1.02.03\"\n",
        "\t\tFlashMPIFirmwareVersion=\"1.02.03\"\n\t\tFlashPEPFirmwareVersion=\"1.02.03\"\n", "\t\tDeviceKXCID=\"KXC2071\"\n"},
       {}},
      {"other boards: no MPI", 0x2532, nullptr, 1,
       {"\t\tRunningMPIFirmwareVersion=\"N/A\"\n\t\tRunningPEPFirmwareVersion=\"N/A\"\n",
        "\t\tFlashMPIFirmwareVersion=\"N/A\"\n"},
       {"DeviceKXCID"}},
      {"virtual port", 0x2532,
       [](SDMDevice& d) {
         // For a virtual port VirtualPort takes the place of HBAPort; the two are not written
         // together.
         d.DeviceNodeProperty.InterfaceType = 3;
         d.DeviceNodeProperty.NumberOfPorts = 5;
       },
       1, {"\t\tVirtualPort=\"5\"\n"}, {"HBAPort"}},
      {"converged port", 0x8001, nullptr, 0, {"\t\tMACAddress=\"00:0E:1E:AA:BB:CC\"\n"}, {}},
  };
  for (const Case& c : cases) {
    // The port is built anew on each pass, so what one shape changes cannot reach the next case.
    SDMDevice d = port(c.id);
    if (c.shape != nullptr) c.shape(d);
    bXmlOutPut2 = c.format2;
    EXPECT_EQ(XML_EmitHBAGenInfo(&d, 1, 1), 0) << c.name;
    const std::string out = take();
    EXPECT_EQ(zvtest::xml_error(out), "") << c.name << "\n" << out;
    for (const std::string& s : c.has) EXPECT_THAT(out, HasSubstr(s)) << c.name;
    for (const std::string& s : c.lacks) EXPECT_THAT(out, Not(HasSubstr(s))) << c.name;
  }
  // As with the summary, a null port yields code 8 and writes nothing.
  EXPECT_EQ(XML_EmitHBAGenInfo(nullptr, 1, 1), 8);
  EXPECT_EQ(take(), "");
}

TEST_F(XmlReportsTest, TemperatureByFamilyAndResult) {
  bXmlOutPut2 = 1;
  struct Case {
    std::uint16_t id;
    int rc;
    const char* text;
  } cases[] = {
      {0x8031, 0, "41.5"},  // family 21
      {0x8031, 121, "Unsupported Hardware"},
      {0x2031, 603, "Fw mailbox failed"},
      {0x2071, 604, "Fw mailbox unsupported"},
      {0x2071, 115, "Memory Error"},
      {0x2071, 600, "Unknown"},
      {0x5422, 0, "N/A"},  // family 8
      {0x2532, 0, "N/A"},  // family 12, not the Kestine board
      {0x8020, 0, "N/A"},  // family 16
  };
  for (const Case& c : cases) {
    g_temperature_rc = c.rc;
    SDMDevice d = port(c.id);
    XML_EmitHBAGenInfo(&d, 0, 0);
    EXPECT_THAT(take(), HasSubstr(std::string("\t\tHBATemperature=\"") + c.text + "\"\n")) << c.id << " " << c.rc;
  }
}

// Without a table of the test's, the report reads the board through the
// diagnostics' reading: no port is 8, a family-12 port that is not the
// Kestine board is unsupported hardware with the reading's result code.
TEST_F(XmlReportsTest, TheBuiltInTemperatureIsTheBoardReading) {
  // Null takes the test's table away, so report_routines gives the built-in reading from here on.
  zvxml::set_report_routines(nullptr);
  std::uint8_t record[64] = {};
  EXPECT_EQ(zvxml::report_routines().board_temperature(nullptr, record), 8);
  SDMDevice d = port(0x2532);
  EXPECT_EQ(zvxml::report_routines().board_temperature(&d, record), 121);
  // The result code is stored low byte first at offsets 6 and 7: 0x59 and 0x02 make 0x0259, which
  // is 601. It comes in addition to the returned 121.
  EXPECT_EQ(record[6] | record[7] << 8, 601);
}

}  // namespace
