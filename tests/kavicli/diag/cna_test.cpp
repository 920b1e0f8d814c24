// The converged port's reports on simulated ports: the DCBX block decoded
// and raw, the FCoE general information, and the DCE statistics monitor
// with its keys, sorts, options and failures (virtual clock, scripted keys).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "diag/cna/cna_common.h"
#include "diag/cna/dcbx.h"
#include "diag/cna/dcestats.h"
#include "diag_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "xml_check.h"
#include "zv/interrupt.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;
using ::testing::Not;

// Splits at each newline and drops it. A newline at the very end adds no empty line, so "a\n\nb\n"
// gives three entries, and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The search goes on behind each match, so overlapping matches count once. The text looked for
// must not be empty, as its length is the step forward.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The text ctime_r makes ends in its own newline. The expected strings below rely on that and add
// no line end after the time.
std::string ctime_at(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  char text[64] = {};
  ctime_r(&t, text);
  return text;
}

// The engine's statistics request of the later unit, over the driver's
// information request.
int xgmac_through_driver(SDMDevice* device, void* block, std::uint32_t size) {
  // The same 8 that the reports give for a port that is not there.
  if (device == nullptr) return 8;
  std::vector<std::uint8_t> data(4096);
  SD_ALDER_MGT m{};
  m.AlderManageInfo.Operation = 2;
  m.AlderManageInfo.pDataBytes = data.data();
  m.AlderManageInfo.TotalByteCount = static_cast<std::uint32_t>(data.size());
  // A driver refusal of whatever kind becomes 480, the code the monitor is expected to hand on as
  // the result of the run.
  if (SDAlderMgt(static_cast<int>(device->DeviceHandle), INT_SC_ALDER_MANAGE_INFO, &m) != 0) return 480;
  // The smaller of the two sizes bounds the copy, so neither the 4096 bytes read nor the caller's
  // block is overrun. The caller's size therefore has to be the true room in its block.
  std::memcpy(block, data.data(), std::min<std::size_t>(size, data.size()));
  return 0;
}

// A simulated host with one port of a chosen chip. The statistics options live in globals outside
// the fixture, so they are reset on both sides of a test: before, to start from the defaults, and
// after, to leave nothing for the next suite. Tests that run the monitor call port, then
// driver_reads_counters, then settings, and last start the run.
class Converged : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    zvcna::reset_statistics_settings();
  }
  void TearDown() override {
    // Undoes the set-up in reverse: the device list goes while the host beneath it still stands,
    // and DiagHost comes last.
    FreeMyDeviceList(0);
    zvcna::reset_statistics_settings();
    DiagHost::TearDown();
  }
  // Builds a port whose simulated converged side and firmware follow the two descriptions; an
  // empty object leaves them undescribed. The result can be null, so each test asserts it before
  // using the port.
  SDMDevice* port(std::uint16_t chip, nlohmann::json cna = nlohmann::json::object(),
                  nlohmann::json firmware = nlohmann::json::object()) {
    PortSpec spec;
    spec.device = chip;
    spec.cna = std::move(cna);
    spec.firmware = std::move(firmware);
    return build(spec);
  }
  // Starts from the services in force and replaces one entry, so the others stay as they were.
  // From then on the monitor's counters come from the simulated driver, growth included.
  void driver_reads_counters() {
    zvdiag::Services s = zvdiag::services();
    s.xgmac_stats = xgmac_through_driver;
    zvdiag::set_services(&s);
  }
  // The values go in as the text a user would type. AP is the number of reports, with 0 for a run
  // without end; SR is the seconds between samples; DT is 0 for absolute counts, 1 for rate and 2
  // for baseline.
  void settings(const char* autoPoll, const char* rate, const char* details = "0") {
    AddUserDataForCNAStatistics("AP", autoPoll);
    AddUserDataForCNAStatistics("SR", rate);
    AddUserDataForCNAStatistics("DT", details);
  }
};

// A DCBX block of the three TLVs as a peer would have negotiated them.
const nlohmann::json kDcbx = {{"dcbx",
                               {{"pg_ids", {0, 1, 2, 3, 4, 5, 6, 7}},
                                {"pg_percent", {10, 20, 30, 40, 0, 0, 0, 0}},
                                {"pfc", "0x05"},
                                {"applications", {{{"protocol", "0x8906"}, {"priorities", 8}}}}}}};

// ---- the DCBX decoder over hand-made blocks

std::vector<std::uint8_t> block_with(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  // A block of full length in which the bytes not named are zero, so a case states just the bytes
  // it is about. The offsets are not checked and must lie below kDcbxBlockLength.
  std::vector<std::uint8_t> b(kDcbxBlockLength, 0);
  for (auto [at, v] : bytes) b[at] = v;
  return b;
}

// The length passed to the decoder is apart from the size of the block. A test can thus claim a
// short block while the memory behind it stays readable.
std::string decoded(const std::vector<std::uint8_t>& b, std::uint32_t length = kDcbxBlockLength) {
  Capture out;
  PrintDcbxParams(b.data(), length, DCBXParametersTable.data());
  return out.take();
}

TEST(DcbxDecode, TheTableHasItsRowsAndEndsWithTheEndRow) {
  // The count takes in the heading rows and the end row, so a row added to or dropped from the
  // table must change this number too.
  ASSERT_EQ(DCBXParametersTable.size(), 115u);
  EXPECT_EQ(DCBXParametersTable.back().Offset, kStatRowEnd);
  // No value lies outside the 120 bytes the report reads.
  for (const StatTableEntry& row : DCBXParametersTable)
    if (row.Offset >= 0) EXPECT_LE(row.Offset + row.Size, 120) << row.Offset;
}

// The first word is little-endian: bytes 0x10, 0x02 make 0x0210 = 1 * 512 + 16, type 1 above a
// nine-bit length of 16. Information byte 0x0F is 3 + 4 + 8: type 3, the pad bit and the valid
// bit. PFC byte 0x05 sets bits 0 and 2, hence priorities 0 and 2. Bytes 0x06, 0x89 make 0x8906,
// which is 35078.
TEST(DcbxDecode, FieldsDecodeToTheirWordsAndNumbers) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
    // Each string is looked for anywhere in the decoded text. Rows that must follow one another
    // are therefore joined in a single string, which checks their order as well.
    std::vector<std::string> expect;
    std::vector<std::string> absent;
  } cases[] = {
      {"type and length 0x0210", block_with({{0, 0x10}, {1, 0x02}}),
       {"DCBX Parameter Type and Length\n\tDCBX Parameter Length: 16\n\tDCBX Parameter Type: 1\n"}, {}},
      {"parameter type 2 of the first copy", block_with({{2, 0x02}}),
       {"DCBX Parameter Information\n\tParameter Type: Current\n\tPad Byte Present: No\n"}, {}},
      {"parameter type 3, pad and valid bits", block_with({{2, 0x0F}}),
       {"\tParameter Type: Unknown!\n\tPad Byte Present: Yes\n\tDCBX Parameter Valid: Yes\n\tReserved: 0\n"}, {}},
      {"PFC byte 0x05",
       block_with({{54, 0x05}}),
       {"\tPFC Enabled on Priority 0: Yes\n\tPFC Enabled on Priority 1: No\n\tPFC Enabled on Priority 2: Yes\n"
        "\tPFC Enabled on Priority 3: No\n"},
       {}},
      {"priority groups of priorities 1 and 0 (low nibble first)", block_with({{4, 0x21}}),
       {"DCBX Parameter Data\n\tPriority Group ID of Priority 1: 1\n\tPriority Group ID of Priority 0: 2\n"}, {}},
      {"percentages and classes", block_with({{8, 50}, {16, 8}}),
       {"\tPriority Group 0 Percentage: 50\n", "\n\tNumber of Traffic Classes Supported: 8\n"}, {}},
      {"application protocol, little-endian", block_with({{68, 0x06}, {69, 0x89}, {70, 0x08}}),
       {"\tApplication Protocol ID: 35078\n", "\tBit 3 Protocol Traffic Enabled on Priority 3: 1\n"}, {}},
  };
  for (const Case& c : cases) {
    const std::string text = decoded(c.block);
    for (const std::string& e : c.expect) EXPECT_THAT(text, HasSubstr(e)) << c.what;
  }
}

TEST(DcbxDecode, AShortBlockEndsTheWalkAtTheFirstRowBeyondIt) {
  // Byte 52 lies behind the cut at 50. Its value 1 decodes as the type Remote, so the whole decode
  // shows a word that comes from beyond the cut.
  const std::vector<std::uint8_t> b = block_with({{52, 0x01}});
  const std::string whole = decoded(b);
  const std::string cut = decoded(b, 50);
  EXPECT_THAT(whole, HasSubstr("Remote"));
  // Group 0 stands at offset 8, so group 7 is at 15, well inside the 50 bytes. The rows before the
  // cut must still print.
  EXPECT_THAT(cut, HasSubstr("\tPriority Group 7 Percentage: 0"));
  EXPECT_THAT(cut, Not(HasSubstr("\n\nDCBX Parameter Type and Length"))) << "offset 50 is not below 50";
  // A value that would run past the end is not read either.
  EXPECT_THAT(decoded(b, 1), Not(HasSubstr("DCBX Parameter Length")));
}

TEST(DcbxDecode, XmlUsesTheElementsAndClosesTheSection) {
  // The output mode is a global and this test has no fixture to restore it, so it is on just for
  // the one decode and off again before the checks.
  bXmlOutPut = 1;
  const std::string xml = decoded(block_with({{0, 0x10}, {1, 0x02}, {8, 50}}));
  bXmlOutPut = 0;
  EXPECT_THAT(xml, HasSubstr("<DCBXTLVData>\n"));
  EXPECT_THAT(xml, Not(HasSubstr("=====")));
  EXPECT_THAT(xml, HasSubstr("<DCBXParameterTypeandLength>\n\t<DCBXParameterLength>16</DCBXParameterLength>\n"
                             "\t<DCBXParameterType>1</DCBXParameterType>\n</DCBXParameterTypeandLength>\n"));
  EXPECT_THAT(xml, HasSubstr("<DCBXParameterData>\n"));
  EXPECT_THAT(xml, HasSubstr("\t<PriorityGroup0Percentage>50</PriorityGroup0Percentage>\n"));
  // Three TLVs with a local, a remote and a current copy each make 3 * 3 = 9 data sections. The
  // closing tags are counted too, since the last section has no following heading to close it.
  EXPECT_EQ(count_of(xml, "<DCBXParameterData>\n"), 9);
  EXPECT_EQ(count_of(xml, "</DCBXParameterData>\n"), 9);
  // The outer element has to be closed after the last section, with nothing printed behind it.
  EXPECT_TRUE(xml.ends_with("</DCBXTLVData>\n"));
}

// ---- the DCBX report on a simulated converged port

TEST_F(Converged, DcbxReportDecodesTheDescribedBlock) {
  SDMDevice* d = port(0x8021, kDcbx);
  ASSERT_NE(d, nullptr);
  Capture out;
  // The second argument chooses the form: 0 decodes the block, 1 prints its bytes.
  EXPECT_EQ(GetCnaDcbxParametersInfo(d, 0, 1, 1), 0);
  const std::string text = out.take();
  const std::vector<std::string> lines = lines_of(text);
  // The three checks that follow index the lines, so a shorter report must stop the test here.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(54, '-'));
  EXPECT_EQ(lines[1], "DCBX Parameters Details for CNA Instance 0 - ZV2562-S");
  EXPECT_EQ(lines[2], std::string(54, '-'));
  // The virtual clock stands still while the report is made, so the time read now equals the one
  // printed. Length 48 behind the two-byte header puts the next TLV at 2 + 48 = 50, the offset at
  // which the short-block test cuts.
  EXPECT_THAT(text, HasSubstr("\n" + ctime_at(zv::wall_seconds()) + "\nDCBX TLV (Type-Length-Value) Data\n"
                              "=================================\nDCBX Parameter Type and Length\n"
                              "\tDCBX Parameter Length: 48\n\tDCBX Parameter Type: 2\n"));
  // The local copy is valid, the remote one is the peer's, the current one both.
  EXPECT_THAT(text, HasSubstr("DCBX Parameter Information\n\tParameter Type: Local\n\tPad Byte Present: No\n"
                              "\tDCBX Parameter Valid: Yes\n"));
  EXPECT_THAT(text, HasSubstr("\nDCBX Parameter Information\n\tParameter Type: Remote\n"));
  EXPECT_THAT(text, HasSubstr("\tPriority Group 3 Percentage: 40\n"));
  // The described PFC byte 0x05 has bit 2 set, and the line appears once for each of the local,
  // remote and current copies. The application protocol below is counted the same way.
  EXPECT_EQ(count_of(text, "\tPFC Enabled on Priority 2: Yes\n"), 3);
  EXPECT_EQ(count_of(text, "\tApplication Protocol ID: 35078\n"), 3);
  // The text form must not touch the XML emitters at all.
  EXPECT_TRUE(xml_emitted().empty());
}

TEST_F(Converged, DcbxRawReportShowsTheBytesEightALine) {
  SDMDevice* d = port(0x8021, kDcbx);
  ASSERT_NE(d, nullptr);
  // The bytes come from the simulator's own builder for this port, so the raw report is compared
  // with what the driver serves rather than with a copied table.
  const std::vector<std::uint8_t> block = zvsim::dcbx_bytes(zvsim::fc_function(port_id_));
  std::string bytes;
  for (std::size_t i = 0; i < 120; ++i) {
    char hex[4];
    // Two digits, a blank and the terminating null fill the four bytes exactly.
    std::snprintf(hex, sizeof hex, "%02X ", block[i]);
    bytes += hex;
    // The break follows bytes 7, 15 and so on. With 120 bytes this gives 15 full lines, the last
    // one ended as well.
    if (i % 8 == 7) bytes += "\n";
  }
  Capture out;
  EXPECT_EQ(GetCnaDcbxParametersInfo(d, 1, 1, 1), 0);
  const std::string dashes(54, '-');
  // The whole output is compared, so an extra line or a missing line end fails here, not just a
  // wrong byte.
  EXPECT_EQ(out.take(), dashes + "\nDCBX Parameters Raw Data for CNA Instance 0 - ZV2562-S\n" + dashes + "\n\n" +
                            ctime_at(zv::wall_seconds()) +
                            "\nDCBX TLV (Type-Length-Value) Data\n=================================\n" + bytes);

  // The XML form wraps the same bytes, each line indented.
  bXmlOutPut = 1;
  Capture xml;
  EXPECT_EQ(GetCnaDcbxParametersInfo(d, 1, 1, 1), 0);
  const std::string x = xml.take();
  // Eight bytes of three characters each make 24, the first line of the dump without its line end.
  EXPECT_THAT(x, HasSubstr("\t<DCBXParametersRawData>\n\t" + bytes.substr(0, 24) + "\n"));
  EXPECT_THAT(x, HasSubstr("\t</DCBXParametersRawData>\n"));
  // The header, the opened port element, its close and the status are all the run may emit. The
  // count is asserted because the checks below index the list.
  ASSERT_EQ(xml_emitted().size(), 4u);
  EXPECT_EQ(xml_emitted()[0].what, "main_header");
  EXPECT_EQ(xml_emitted()[1].what, "hba");
  EXPECT_EQ(xml_emitted()[1].status, 2) << "opened";
  EXPECT_EQ(xml_emitted()[2].status, 1) << "closed";
  EXPECT_EQ(xml_emitted()[2].text, "") << "the port's element stands once, at the top";
  EXPECT_EQ(xml_emitted()[3].what, "status");
  EXPECT_EQ(xml_emitted()[3].status, 0);
}

TEST_F(Converged, DcbxRefusals) {
  // This chip is no converged one, so the report has to refuse it from the chip alone.
  SDMDevice* fc = port(0x2532);
  ASSERT_NE(fc, nullptr);
  struct Case {
    SDMDevice* device;
    int result;
    std::string text;
  } cases[] = {
      {nullptr, 8, "Unable to locate the specified HBA!"},
      {fc, 8, "Selected adapter is not a Converged Network adapter (Instance 0 - ZV2562-S)!"},
  };
  for (const Case& c : cases) {
    Capture out;
    EXPECT_EQ(GetCnaDcbxParametersInfo(c.device, 0, 1, 1), c.result);
    // Comparing the whole output shows that a refusal prints its message and no heading before it.
    EXPECT_EQ(out.take(), c.text + "\n");
  }
  // In XML the message is a status document.
  bXmlOutPut = 1;
  EXPECT_EQ(GetCnaDcbxParametersInfo(fc, 0, 1, 1), 8);
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].status, 1);
  EXPECT_THAT(xml_emitted()[0].text, HasSubstr("not a Converged Network adapter"));
}

TEST_F(Converged, DcbxReadFailureGives490) {
  SDMDevice* d = port(0x8021, kDcbx);
  ASSERT_NE(d, nullptr);
  // Fails request 18 of the converged channel, the DCBX read; VirtualPortIsRefusedWith286 counts
  // the calls of the same number.
  zvsim::Faults::set(zvsim::Channel::cna, 18, {.status = 1});
  Capture out;
  EXPECT_EQ(GetCnaDcbxParametersInfo(d, 0, 1, 1), 490);
  // The read comes before the heading is printed, so a failure leaves the message as the whole
  // output.
  EXPECT_EQ(out.take(), "Error getting DCBX parameters for CNA instance 0 - ZV2562-S!\n");
}

TEST_F(Converged, VirtualPortIsRefusedWith286) {
  SDMDevice* d = port(0x8021, kDcbx);
  ASSERT_NE(d, nullptr);
  // The change is made to a copy, so the port in the device list keeps its own type.
  SDMDevice virtual_port = *d;
  virtual_port.DeviceNodeProperty.InterfaceType = kPortTypeVirtual;
  // Makes sure the changed type is enough for the model to see a virtual port; otherwise the
  // refusal below would prove nothing.
  ASSERT_EQ(isVirtualPortHBA(&virtual_port), 1);
  const std::uint64_t reads = zvsim::Faults::calls(zvsim::Channel::cna, 18);
  Capture out;
  EXPECT_EQ(GetCnaDcbxParametersInfo(&virtual_port, 0, 1, 1), 286);
  EXPECT_EQ(out.take(), "Option is not available with virtual port HBA (21-00-02-5A-1E-70-00-00)!\n");
  // The count of DCBX reads has not moved, so the refusal comes before the driver is asked.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::cna, 18), reads);
}

// ---- the FCoE general information

int online(SDMDevice*) { return 1; }
// The counterpart of online: the report takes an answer of 1 as a port that is up, and shows this
// 2 as one that is down.
int offline(SDMDevice*) { return 2; }

// The addressing mode follows fabric_param: 0 gives FPMA, and 0x0200 gives SPMA. The firmware
// version "5.2.7" is shown with two digits to a part, as 05.02.07.
TEST_F(Converged, GeneralInfoOfAnOnlinePort) {
  struct Case {
    const char* what;
    std::uint16_t chip;
    nlohmann::json fabric;
    std::string mode;
    std::string version;  // the firmware line, empty when none
  } cases[] = {
      {"fabric-provided address", 0x8031, 0, "FPMA", "CNA FW Version                 : 05.02.07"},
      {"own address", 0x8031, "0x0200", "SPMA", "CNA FW Version                 : 05.02.07"},
  };
  // The status read decides whether addresses are shown or N/A, so it is set before the first
  // report.
  zvfcmodel::set_port_status_read(online);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDMDevice* d = port(c.chip, {{"vlan_id", 1002}, {"vn_port_mac", "0e:fc:00:03:01:00"}, {"fabric_param", c.fabric}},
                        {{"mpi_version", "5.2.7"}});
    ASSERT_NE(d, nullptr);
    Capture out;
    EXPECT_EQ(DisplayCNAGeneralInfo(d, 1, 1), 0);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr(std::string(54, '-') + "\nGeneral Info\n" + std::string(54, '-') + "\n"));
    if (!c.version.empty())
      EXPECT_THAT(text, HasSubstr(c.version + "\n"));
    else
      EXPECT_THAT(text, Not(HasSubstr("FW Version")));
    // The driver hands the address over last octet first; the display turns it.
    EXPECT_THAT(text, HasSubstr("VN Port MAC Address            : 0E:FC:00:03:01:00\n"
                                "VLAN ID                        : 1002\n"
                                "Max Frame Size                 : 2500 (Baby Jumbo)\n"
                                "Addressing Mode                : " +
                                c.mode + "\n" + std::string(54, '-') + "\n"));
    // The next pass builds a port of its own. The list is emptied first so that the passes do not
    // pile up, and d must not be used after this.
    FreeMyDeviceList(0);
  }
}

// Address, VLAN and mode depend on the link and turn to N/A, though the simulated port still
// describes a VLAN of 1002. The frame size does not depend on it and stays.
TEST_F(Converged, GeneralInfoOfAnOfflinePortShowsNotAvailable) {
  zvfcmodel::set_port_status_read(offline);
  SDMDevice* d = port(0x8021, {{"vlan_id", 1002}, {"fabric_param", 0}}, {{"mpi_version", "5.2.7"}});
  ASSERT_NE(d, nullptr);
  Capture out;
  EXPECT_EQ(DisplayCNAGeneralInfo(d, 1, 1), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, Not(HasSubstr("FW Version"))) << "this chip shows no firmware line";
  EXPECT_THAT(text, HasSubstr("VN Port MAC Address            : N/A\n"
                                    "VLAN ID                        : N/A\n"
                                    "Max Frame Size                 : 2500 (Baby Jumbo)\n"
                                    "Addressing Mode                : N/A\n"));
  // A port whose status word is set is not asked: it counts as offline.
  zvfcmodel::set_port_status_read(online);
  // The status read now answers online, so the N/A that follows can come from nothing but this
  // status word.
  d->DeviceStatus = 1;
  Capture again;
  EXPECT_EQ(DisplayCNAGeneralInfo(d, 1, 1), 0);
  EXPECT_THAT(again.take(), HasSubstr("VLAN ID                        : N/A\n"));
}

// The port's identity the driver would not give is not an address of
// zeros: the report shows it as not known and fails with the reason.
TEST_F(Converged, GeneralInfoOfAnUnreadIdentityFails) {
  // The port is online here, so the N/A values below are due to the refused read and not to the
  // link.
  zvfcmodel::set_port_status_read(online);
  SDMDevice* d = port(0x8031, {{"vlan_id", 1002}, {"vn_port_mac", "0e:fc:00:03:01:00"}, {"fabric_param", 0}},
                      {{"mpi_version", "5.2.7"}});
  ASSERT_NE(d, nullptr);
  // Refuses request 16 of the converged channel, the read that gives the port's identity. The
  // fault stays set, so the XML run below meets it too.
  zvsim::Faults::set(zvsim::Channel::cna, 16, {.status = 1});
  Capture out;
  EXPECT_NE(DisplayCNAGeneralInfo(d, 1, 1), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("VN Port MAC Address            : N/A\n"
                              "VLAN ID                        : N/A\n"));
  EXPECT_THAT(text, HasSubstr("Unable to read the FCoE information of this HBA (Instance "));
  EXPECT_THAT(text, Not(HasSubstr("00:00:00:00:00:00")));
  // Nor in XML: the document has no address of zeros and fails with the reason.
  zvcli::set_xml_emitters(nullptr);
  bXmlOutPut = 1;
  Capture xmlOut;
  EXPECT_NE(DisplayCNAGeneralInfo(d, 1, 1), 0);
  const std::string xml = xmlOut.take();
  // The flag goes back before the checks; the document is already held in xml.
  bXmlOutPut = 0;
  // Two separate checks: that the text is well-formed XML, and that it is one whole document
  // ending in the failed status, hence the 1.
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_EQ(zvtest::xml_document_fault(xml, 1), "") << xml;
  EXPECT_THAT(xml, Not(HasSubstr("VNPortMacAddress"))) << xml;
  EXPECT_THAT(xml, HasSubstr("Unable to read the FCoE information of this HBA (Instance ")) << xml;
}

TEST_F(Converged, GeneralInfoRefusals) {
  SDMDevice* fc = port(0x2532);
  ASSERT_NE(fc, nullptr);
  Capture out;
  EXPECT_EQ(DisplayCNAGeneralInfo(fc, 1, 1), 8);
  EXPECT_THAT(out.take(), HasSubstr("Selected adapter is not a Converged Network adapter (Instance 0 - ZV2562-S)!\n"));
  // A missing port gives the same code as a port of the wrong kind.
  EXPECT_EQ(DisplayCNAGeneralInfo(nullptr, 1, 1), 8);
}

TEST_F(Converged, GeneralInfoInXml) {
  // The real report: one document in which the port's element stands once
  // and the values are the text's, closed by one status 0.
  zvcli::set_xml_emitters(nullptr);
  SDMDevice* d = port(0x8031, {{"vlan_id", 7}, {"vn_port_mac", "0e:fc:00:03:01:00"}, {"fabric_param", 0}},
                      {{"mpi_version", "5.2.7"}});
  ASSERT_NE(d, nullptr);
  zvfcmodel::set_port_status_read(online);
  // Both XML formats carry the same values; they differ in the attribute that opens the port's
  // element, Instance in format 2 and Port in format 1.
  for (const int format2 : {0, 1}) {
    SCOPED_TRACE(format2 != 0 ? "format 2" : "format 1");
    bXmlOutPut = 1;
    bXmlOutPut2 = format2;
    Capture out;
    EXPECT_EQ(DisplayCNAGeneralInfo(d, 1, 1), 0);
    // With the recording emitters taken out, the document goes to the output and is read from
    // there instead of from xml_emitted.
    const std::string xml = out.take();
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    EXPECT_EQ(zvtest::xml_document_fault(xml, 0), "") << xml;
    EXPECT_EQ(count_of(xml, format2 != 0 ? "<HBA Instance=" : "<HBA Port="), 1) << xml;
    EXPECT_EQ(count_of(xml, "<Status>"), 1) << xml;
    // The address first octet first, as the text report shows it.
    EXPECT_THAT(xml, HasSubstr("\nMPIFwVersion=\"05.02.07\"\nVNPortMacAddress=\"0E:FC:00:03:01:00\"\nVLANId=\"7\"\n"
                               "MaxFrameSize=\"2500 Baby Jumbo\"\nAddressingMode=\"FPMA\"/>\n"))
        << xml;
  }
  // The second pass leaves the format flag on, and it is a global that later tests read.
  bXmlOutPut2 = 0;
}

TEST(RegionVersions, EntriesAreReadWithinTheAnswer) {
  // Head, then entries: region, subregion, location, length, 8 version bytes, 8 reserved.
  const auto entry = [](std::uint16_t region, std::uint16_t location, std::uint16_t length,
                        std::vector<std::uint8_t> version) {
    // An entry is 24 bytes. Just the low byte of each 16-bit field is written, which is enough
    // because every region, location and length used here is below 256.
    std::vector<std::uint8_t> e(24, 0);
    e[0] = static_cast<std::uint8_t>(region);
    e[4] = static_cast<std::uint8_t>(location);
    e[6] = static_cast<std::uint8_t>(length);
    // At most eight version bytes fit the entry, even where its length field claims more, as the
    // entry with length 200 does on purpose.
    for (std::size_t i = 0; i < version.size() && i < 8; ++i) e[8 + i] = version[i];
    return e;
  };
  std::vector<std::uint8_t> answer(8, 0);
  for (const auto& e : {entry(0x40, 0, 3, {9, 9, 9}),         // flash copy: not kept
                        entry(0x40, 1, 3, {5, 2, 7}),         // running MPI
                        entry(0x2E, 1, 3, {1, 1, 1}),         // boot code: logged only
                        entry(0x45, 1, 200, {1, 2, 3, 4, 5, 6, 7, 8})})  // too long a version: eight slots
    answer.insert(answer.end(), e.begin(), e.end());
  zvcna::RunningVersions v{};
  zvcna::read_region_versions(answer, 10, v);
  // The version is 5, 2, 7 from the entry with location 1. The 9s of location 0 come first in the
  // answer and must leave no trace, and the fourth slot stays 0 because the version has three
  // bytes.
  EXPECT_EQ(std::vector<std::uint16_t>(v.mpi, v.mpi + 4), (std::vector<std::uint16_t>{5, 2, 7, 0}));
  // The length field says 200, yet eight bytes are taken, as many as there are slots.
  EXPECT_EQ(std::vector<std::uint16_t>(v.edc, v.edc + 8), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // An entry cut by the end of the answer is not read.
  zvcna::RunningVersions cut{};
  // The head takes 8 bytes, the first entry 24, and the second has 23 of its 24. The second is the
  // running MPI version, so its slot must stay 0 although most of the entry is there.
  zvcna::read_region_versions(std::span(answer).first(8 + 24 + 23), 10, cut);
  EXPECT_EQ(cut.mpi[0], 0);
}

// ---- the DCE statistics monitor

TEST(DceTable, CountersLieInTheirFourRuns) {
  ASSERT_EQ(DCE_64BitStatTable.size(), 82u);
  // The table has 82 rows but 80 counters: row 1 holds the first counter and row 80 the last, so
  // the first and the last row of the table are not counted.
  EXPECT_EQ(GetCnaStatMaxFieldNum(DCE_64BitStatTable.data()), 80);
  // The rows picked lie at the edges of the runs. Inside a run the offset grows by 8: row 27 is 26
  // rows after row 1, at 26 * 8 = 208. Row 28 would follow at 216 but starts a new run at 256.
  // Rows 57 to 80 go from 520 to 520 + 23 * 8 = 704.
  struct Case {
    std::size_t row;
    std::int16_t offset;
    const char* name;
    const char* open;
  } cases[] = {
      {1, 0, "Transmit Packets", "<TransmitPackets>"},
      {27, 208, "Receive Undersize FCS Error Packets", "<ReceiveUndersizeFCSErrorPackets>"},
      {28, 256, "Receive Control Packets", "<ReceiveControlPackets>"},
      {37, 336, "Transmit CBFC Pause Frames 0", "<TransmitCBFCPauseFrames0>"},
      {56, 488, "Receive Mgmt Packets", "<ReceiveMgmtPackets>"},
      {57, 520, "Receive Packets Priority 0", "<ReceivePacketsPriority0>"},
      {80, 704, "Receive Packets Discarded Priority 7", "<ReceivePacketsDiscardedPriority7>"},
  };
  for (const Case& c : cases) {
    const StatTableEntry& r = DCE_64BitStatTable[c.row];
    EXPECT_EQ(r.Offset, c.offset) << c.name;
    EXPECT_STREQ(r.Name, c.name);
    EXPECT_STREQ(r.XmlOpen, c.open);
    EXPECT_EQ(r.Size, 8);
    EXPECT_EQ(r.Type, kStatTypeCounter64);
  }
}

// Calls the load, sort and print steps directly, without a run of the monitor. They work on global
// pointers that a run would set, so the fixture points them at its own vectors and sets the row
// count.
class DceDisplay : public testing::Test {
 protected:
  void SetUp() override {
    zvcna::reset_statistics_settings();
    // The row count must match the 80 entries of table_, since the table functions reach the
    // entries through a bare pointer.
    g_MaxStatEntryNum = 80;
    table_.assign(80, StatDisplayEntry{});
    g_pSorted64BitStatTable = table_.data();
    current_.assign(kCnaStatBlockSize, 0);
    reference_.assign(kCnaStatBlockSize, 0);
    // Rate and baseline share one reference block here, so both modes must give the same
    // differences.
    g_pPreviousRateStatBuffer = g_pBaseLineStatBuffer = reference_.data();
  }
  void TearDown() override {
    // The vectors die with the fixture, so the globals must not go on pointing into them.
    g_pSorted64BitStatTable = nullptr;
    g_pPreviousRateStatBuffer = g_pBaseLineStatBuffer = nullptr;
    zvcna::reset_statistics_settings();
  }
  // Writes the counter low byte first, the order in which the loader reads it. The block needs
  // eight bytes from the given offset on.
  static void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::vector<StatDisplayEntry> table_;
  std::vector<std::uint8_t> current_, reference_;
};

// Packets went from 40 to 100, so a difference shows 60. Octets went from 7 to 5: an unsigned
// difference would wrap to a huge number, so the loader gives the reading 5 itself. Type 0 ignores
// the reference.
TEST_F(DceDisplay, ValuesAreAbsoluteOrTheChangeSinceTheReference) {
  put(current_, 0, 100);  // Transmit Packets
  put(reference_, 0, 40);
  put(current_, 8, 5);  // Transmit Octets: cleared since the reference
  put(reference_, 8, 7);
  struct Case {
    int type;
    std::uint64_t packets, octets;
  } cases[] = {{0, 100, 5}, {1, 60, 5}, {2, 60, 5}};
  for (const Case& c : cases) {
    g_iStatisticsType = c.type;
    EXPECT_EQ(LoadCnaStatTableStructure(current_.data(), kCnaStatBlockSize, DCE_64BitStatTable.data()), 80);
    EXPECT_EQ(table_[0].value, c.packets) << c.type;
    EXPECT_EQ(table_[1].value, c.octets) << c.type << ": a counter that went down shows what it holds";
  }
}

// A row loads when its last byte is inside the block. The first run ends at 27 * 8 = 216. The next
// counter lies at 256 and needs 264 bytes, so 263 still gives 27 rows and 264 gives 28. The last
// counter ends at 704 + 8 = 712.
TEST_F(DceDisplay, ABlockShorterThanTheTableLoadsOnlyWholeCounters) {
  struct Case {
    std::uint32_t size;
    int rows;
  } cases[] = {{0, 0}, {7, 0}, {8, 1}, {216, 27}, {263, 27}, {264, 28}, {712, 80}};
  for (const Case& c : cases)
    EXPECT_EQ(LoadCnaStatTableStructure(current_.data(), c.size, DCE_64BitStatTable.data()), c.rows) << c.size;
}

TEST_F(DceDisplay, SortsOrderByNameOrValue) {
  put(current_, 0, 3);    // Transmit Packets
  put(current_, 8, 1);    // Transmit Octets
  put(current_, 16, 2);   // Transmit Multicast Packets
  // Loads before each sort, because the sort before it left the entries in another order. The 24
  // bytes hold the three counters set above.
  const auto first = [&](int sort) {
    g_iSortType = sort;
    LoadCnaStatTableStructure(current_.data(), 24, DCE_64BitStatTable.data());
    SortCnaStatTable();
    return std::string(table_[0].name) + "/" + std::to_string(table_[0].value);
  };
  // Order 0 keeps the order of the table; 1 and 2 sort by name up and down, 3 and 4 by value up
  // and down. Packets leads under 0, 2 and 4, each time for another reason.
  EXPECT_EQ(first(0), "Transmit Packets/3");
  EXPECT_EQ(first(1), "Transmit Multicast Packets/2");
  EXPECT_EQ(first(2), "Transmit Packets/3");
  // The entries not loaded still hold zero, so 1 can lead only if the sort stays within the loaded
  // rows.
  EXPECT_EQ(first(3), "Transmit Octets/1");
  EXPECT_EQ(first(4), "Transmit Packets/3");
  EXPECT_EQ(first(7), "Transmit Multicast Packets/2") << "an unknown order sorts by name";
}

TEST_F(DceDisplay, RowsPrintAsTextOrAsTheirElements) {
  put(current_, 0, 12345);
  // Sixteen bytes hold two counters, so two rows are printed.
  LoadCnaStatTableStructure(current_.data(), 16, DCE_64BitStatTable.data());
  Capture text;
  PrintCnaSortedStatTable();
  // Names are set flush right in 38 columns: 22 blanks and the 16 letters of Transmit Packets, 23
  // and the 15 of Transmit Octets.
  EXPECT_EQ(text.take(), std::string(22, ' ') + "Transmit Packets: 12345\n" + std::string(23, ' ') +
                             "Transmit Octets: 0\n");
  bXmlOutPut = 1;
  Capture xml;
  PrintCnaSortedStatTable();
  bXmlOutPut = 0;
  EXPECT_EQ(xml.take(), "\t<TransmitPackets>12345</TransmitPackets>\n\t<TransmitOctets>0</TransmitOctets>\n");
}

TEST(DceOptions, ValuesAreCheckedAndStored) {
  // There is no fixture here, so the test resets the settings itself, now and at its end.
  zvcna::reset_statistics_settings();
  struct Case {
    const char* name;
    std::uint32_t value;
    int result;
    const char* text;
  } cases[] = {
      {"AutoPoll", 256, 0, ""},
      {"ap", 0, 0, ""},
      {"AutoPoll", 257, 52, "Auto Poll value must be 0-256 (0=Auto)!"},
      {"SR", 4, 52, "Polling Rate interval must be 5-30 (Seconds)!"},
      {"SetRate", 31, 52, "Polling Rate interval must be 5-30 (Seconds)!"},
      {"SetRate", 5, 0, ""},
      {"SetRate", 30, 0, ""},
      {"DT", 3, 52, "Incorrect statistics detail type!"},
      {"Details", 2, 0, ""},
      {"LF", 0xFFFFFFFF, 0, ""},
  };
  for (const Case& c : cases) {
    // Long and short names lead to the same option and case does not matter, as "ap" shows. The
    // answer is the option's row, which the value check takes, or -1 for an unknown name.
    const int row = ValidateCNAStatisticsParamName(c.name);
    ASSERT_GE(row, 0) << c.name;
    // Cleared for each case, so an accepted value is seen to leave the message empty.
    char message[256] = {};
    EXPECT_EQ(ValidateCNAStatisticsParamValue(row, c.value, message), c.result) << c.name << " " << c.value;
    EXPECT_STREQ(message, c.text);
  }
  EXPECT_EQ(ValidateCNAStatisticsParamName("Nope"), -1);
  // The four options have rows 0 to 3, so 4 is the first one out of range. It is refused even with
  // no room given for a message.
  EXPECT_EQ(ValidateCNAStatisticsParamValue(4, 0, nullptr), 52);

  // Stored under the long name and read back below under the short one: both reach the same
  // setting.
  EXPECT_EQ(AddUserDataForCNAStatistics("details", "1"), 1);
  char value[320];
  EXPECT_EQ(GetCNAStatisticsUserConfig("DT", value), 1);
  EXPECT_STREQ(TranslateStatsDisplayTypeToString(value), "Rate");
  EXPECT_STREQ(TranslateStatsDisplayTypeToString("2"), "Baseline");
  // No value at all reads as the default way of display, absolute counts.
  EXPECT_STREQ(TranslateStatsDisplayTypeToString(nullptr), "Absolute");
  EXPECT_EQ(GetCNAStatisticsUserConfig("XX", value), -1);
  EXPECT_EQ(AddUserDataForCNAStatistics("LF", std::string(400, 'x').c_str()), 0) << "too long to keep";
  Capture out;
  // AP and SR still show 10 and 5 although other values passed the checks above: checking a value
  // does not store it. The log file is still N/A, so the name that was too long left the old
  // setting in place.
  PrintUserDataForCNAStatistics();
  const std::string dashes(39, '-');
  EXPECT_EQ(out.take(), dashes + "\nDCE Statistics Settings\n" + dashes +
                            "\nAutoPoll (AP): 10\nSetRate (SR): 5\nLogToFile (LF): N/A\nDetails (DT): Rate\n");
  zvcna::reset_statistics_settings();
}

// Reports of a run, cut at the line that opens each one.
std::vector<std::string> reports_of(const std::string& text) {
  std::vector<std::string> out;
  const std::string mark = "DCE Statistics Details for CNA Instance";
  for (std::size_t at = text.find(mark); at != std::string::npos;) {
    const std::size_t next = text.find(mark, at + 1);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return out;
}

// Takes the first place where the name is followed by a colon and a blank. The name must therefore
// not be the tail of an earlier row's name. In "Transmit Packets: 1050" the value starts 16 + 2 =
// 18 characters in and ends at the line end, 4 characters on. A row that is not there gives an
// empty string.
std::string value_line(const std::string& report, const std::string& name) {
  const std::size_t at = report.find(name + ": ");
  if (at == std::string::npos) return "";
  return report.substr(at + name.size() + 2, report.find('\n', at) - at - name.size() - 2);
}

TEST_F(Converged, CountedRunPrintsEachSampleAtTheInterval) {
  // The monitor reads the counters once at the start, here 1000, and shows nothing of that read.
  // Each sample then adds 50, so the three reports hold 1050, 1100 and 1150.
  SDMDevice* d = port(0x8021, {{"counters", {{"TransmitPackets", 1000}}}, {"counters_grow", {{"TransmitPackets", 50}}}});
  ASSERT_NE(d, nullptr);
  driver_reads_counters();
  settings("3", "5");
  const std::int64_t start = zv::wall_seconds();
  Capture out;
  EXPECT_EQ(StartGetCnaStatisticsData(d), 0);
  const std::string text = out.take();
  // An interval passes before each sample, the first included: 3 * 5 = 15 seconds on the virtual
  // clock.
  EXPECT_EQ(zv::wall_seconds() - start, 15);
  const std::vector<std::string> reports = reports_of(text);
  ASSERT_EQ(reports.size(), 3u);
  // Absolute counts, growing with each read of the driver.
  EXPECT_EQ(value_line(reports[0], "Transmit Packets"), "1050");
  EXPECT_EQ(value_line(reports[2], "Transmit Packets"), "1150");
  EXPECT_THAT(reports[0], Not(HasSubstr("Timing")));
  EXPECT_THAT(reports[0], HasSubstr("      R     - Change details display to Rate Per Second\n"));
  // Four rules of 61 dashes in each of the three reports.
  EXPECT_EQ(count_of(text, std::string(61, '-') + "\n"), 12);
  EXPECT_EQ(line_mode_restores(), 0) << "a run that ends well leaves the terminal alone";
  // The run releases its buffers and clears the globals, so nothing points at freed memory between
  // runs.
  EXPECT_EQ(g_pCurrentStatBuffer, nullptr);
  EXPECT_EQ(g_pSorted64BitStatTable, nullptr);
}

TEST_F(Converged, RateModeShowsTheChangeOverEachInterval) {
  SDMDevice* d = port(0x8021, {{"counters_grow", {{"ReceivePackets", 500}, {"TransmitOctets", -100}}}});
  ASSERT_NE(d, nullptr);
  driver_reads_counters();
  // In rate mode the read at the start is the reference of the first report, and each sample is
  // then the reference of the next.
  settings("2", "10", "1");
  Capture out;
  EXPECT_EQ(StartGetCnaStatisticsData(d), 0);
  const std::vector<std::string> reports = reports_of(out.take());
  ASSERT_EQ(reports.size(), 2u);
  const std::string dashes(41, '-');
  EXPECT_THAT(reports[0], HasSubstr(dashes + "\nTiming - Rate (per second)\n" + dashes + "\nStart Time: "));
  EXPECT_THAT(reports[0], HasSubstr("Total Time: 10 second(s)\n"));
  // The counter grows by 500 with each read, so both reports show the same 500, where absolute
  // counts would climb.
  EXPECT_EQ(value_line(reports[0], "Receive Packets"), "500");
  EXPECT_EQ(value_line(reports[1], "Receive Packets"), "500");
  // A counter that went down since the last sample was cleared: its reading.
  EXPECT_EQ(value_line(reports[1], "Transmit Octets"), "1228799800");
}

TEST_F(Converged, KeysSwitchModesAndSortWithoutSampling) {
  SDMDevice* d = port(0x8021, {{"counters_grow", {{"TransmitPackets", 7}}}});
  ASSERT_NE(d, nullptr);
  driver_reads_counters();
  // Reports drawn for a key count towards the six: four keys and two timed samples.
  settings("6", "5");
  // B (first baseline), C, R, sort by value descending, then two samples.
  scripted_keys() = {'B', 'C', 'R', '}', -1, -1};
  const std::uint64_t reads_before = zvsim::Faults::calls(zvsim::Channel::cna, 19);
  Capture out;
  EXPECT_EQ(StartGetCnaStatisticsData(d), 0);
  const std::vector<std::string> reports = reports_of(out.take());
  ASSERT_EQ(reports.size(), 6u);
  // Three reads serve six reports: the one at the start and the two samples. The reports for keys
  // are drawn again from the counters already held.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::cna, 19) - reads_before, 3u) << "keys take no sample";
  // With no sample since the start, the current counters equal the reference, so these reports
  // show zeros.
  for (int i : {0, 1, 2}) {
    EXPECT_EQ(value_line(reports[i], "Transmit Packets"), "0") << i;
    EXPECT_EQ(value_line(reports[i], "Receive Packets"), "0") << i;
  }
  EXPECT_THAT(reports[0], HasSubstr("Timing - Baseline"));
  EXPECT_THAT(reports[2], HasSubstr("Timing - Rate (per second)"));
  // Sorted by value, highest first: the only counter that moved leads.
  const std::size_t table = reports[4].find("Total Time");
  // Finds the first counter row: from the Total Time line to the next rule of 41 dashes, then to
  // the start of the line after it. Report 4 is the first timed sample after the four keys.
  const std::size_t first_row = reports[4].find('\n', reports[4].find(std::string(41, '-'), table)) + 1;
  EXPECT_EQ(reports[4].substr(first_row, reports[4].find('\n', first_row) - first_row),
            std::string(22, ' ') + "Transmit Packets: 7");
  EXPECT_EQ(g_iSortType, 4) << "kept after the run";
}

TEST_F(Converged, EnterEndsAnEndlessRun) {
  SDMDevice* d = port(0x8021);
  ASSERT_NE(d, nullptr);
  driver_reads_counters();
  settings("0", "5");
  // A -1 is a poll that finds no key. Two such polls let two samples through, and Enter then ends
  // the run before the x behind it is taken.
  scripted_keys() = {-1, -1, '\n', 'x'};
  Capture out;
  EXPECT_EQ(StartGetCnaStatisticsData(d), 0);
  EXPECT_EQ(reports_of(out.take()).size(), 2u);
  // The stop flag is cleared when the run ends; left set, it would reach into the next run.
  EXPECT_EQ(g_bStopMonitoring, 0);
}

// A termination signal's request ends an endless run after the sample under
// way, and the interval before the next one is not waited out.
TEST_F(Converged, ATerminationRequestEndsAnEndlessRunWithoutItsInterval) {
  SDMDevice* d = port(0x8021);
  ASSERT_NE(d, nullptr);
  driver_reads_counters();
  settings("0", "30");
  // Requested before the run starts, and still one sample is printed below: the request is looked
  // at after a sample, not before the first.
  zv::interrupt_request(SIGTERM);
  const std::int64_t start = zv::wall_seconds();
  Capture out;
  const int result = StartGetCnaStatisticsData(d);
  // The request outlives the run, so it is cleared before the checks, or later tests would stop
  // early.
  zv::interrupt_clear();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reports_of(out.take()).size(), 1u);
  // The rate is 30 seconds, so a single interval waited out would show here as 30.
  EXPECT_EQ(zv::wall_seconds() - start, 0);
}

TEST_F(Converged, FailedReads) {
  SDMDevice* d = port(0x8021);
  ASSERT_NE(d, nullptr);
  zvdiag::Services refusing = zvdiag::services();
  refusing.xgmac_stats = [](SDMDevice*, void*, std::uint32_t) { return 480; };
  zvdiag::set_services(&refusing);
  settings("3", "5");
  constexpr const char* kUnread = "Unable to read the DCE statistics of CNA instance 0 - ZV2562-S!\n";
  // Counters never read are not shown as counts of zero: the reason instead.
  Capture first;
  EXPECT_EQ(StartGetCnaStatisticsData(d), 480);
  const std::string firstText = first.take();
  // The very first read fails, so there are no counters to show and no report is opened.
  EXPECT_EQ(reports_of(firstText).size(), 0u);
  EXPECT_THAT(firstText, HasSubstr(kUnread));
  // A failed run restores the terminal's line mode, unlike the run that ends well in
  // CountedRunPrintsEachSampleAtTheInterval.
  EXPECT_EQ(line_mode_restores(), 1);
  // In XML the sample's document fails with the reason.
  xml_emitted().clear();
  bXmlOutPut = 1;
  {
    // A block of its own, so that this capture has ended before the next one begins.
    Capture quiet;
    EXPECT_EQ(StartGetCnaStatisticsData(d), 480);
  }
  bXmlOutPut = 0;
  // One element in all: the failure is known before a header or a port element is opened, so there
  // is nothing to close.
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].status, 1);
  EXPECT_EQ(xml_emitted()[0].text + "\n", kUnread);

  // A later failure ends a counted run after that refresh, with the reason.
  driver_reads_counters();
  static int reads = 0;
  // Set again here because a static is initialised once in the process, and a repeated test would
  // go on from the old count.
  reads = 0;
  zvdiag::Services s = zvdiag::services();
  s.xgmac_stats = [](SDMDevice* dev, void* block, std::uint32_t size) {
    // The first read goes through to the driver and every later one is refused. The start of the
    // run thus succeeds and its first sample fails.
    return ++reads >= 2 ? 480 : xgmac_through_driver(dev, block, size);
  };
  zvdiag::set_services(&s);
  Capture later;
  EXPECT_EQ(StartGetCnaStatisticsData(d), 480);
  const std::string laterText = later.take();
  EXPECT_EQ(reports_of(laterText).size(), 0u);
  EXPECT_EQ(count_of(laterText, kUnread), 1);
  // The read at the start and the failed one. The other two samples of the three asked for are not
  // tried.
  EXPECT_EQ(reads, 2);

  // An unending run whose reads fail says so once and, ended by Enter, has
  // failed: Enter does not make the failed reads a success.
  settings("0", "5");
  reads = 0;
  // Two refreshes, each read failing (a poll without a key before each and
  // after), then Enter.
  scripted_keys() = {-1, -1, -1, -1, '\n'};
  Capture endless;
  EXPECT_EQ(StartGetCnaStatisticsData(d), 480);
  const std::string endlessText = endless.take();
  EXPECT_EQ(count_of(endlessText, kUnread), 1);
  // The good read at the start and one for each of the two refreshes. Unlike a counted run, an
  // unending one keeps trying after a failure, but says so once.
  EXPECT_EQ(reads, 3);

  EXPECT_EQ(StartGetCnaStatisticsData(nullptr), 0);
  EXPECT_EQ(GetCnaStatisticsInfo(nullptr, nullptr, 0), 8);
}

TEST_F(Converged, TheEngineRequestReadsTheSimulatedMacStatistics) {
  SDMDevice* d = port(0x8021);
  ASSERT_NE(d, nullptr);
  // The buffer is 20 bytes longer than the 100 asked for and filled with 0xEE, so a write past the
  // end would show at byte 100.
  std::vector<std::uint8_t> through_engine(120, 0xEE), through_driver(100);
  EXPECT_EQ(GetLinuxXGMACStats(d, through_engine.data(), 100), 0);
  ASSERT_EQ(xgmac_through_driver(d, through_driver.data(), 100), 0);
  EXPECT_TRUE(std::equal(through_driver.begin(), through_driver.end(), through_engine.begin()));
  EXPECT_EQ(through_engine[100], 0xEE) << "no more than asked";
  // Two blocks of zeros would be equal as well; this shows that the comparison above had counters
  // to compare.
  EXPECT_NE(std::count(through_driver.begin(), through_driver.end(), 0), 100) << "the counters are not all zero";
}

TEST_F(Converged, XmlReportIsOneDocumentPerSample) {
  SDMDevice* d = port(0x8021);
  ASSERT_NE(d, nullptr);
  driver_reads_counters();
  settings("1", "5");
  bXmlOutPut = 1;
  Capture out;
  EXPECT_EQ(StartGetCnaStatisticsData(d), 0);
  const std::string xml = out.take();
  EXPECT_THAT(xml, HasSubstr("\t<TransmitPackets>1200000</TransmitPackets>\n"));
  EXPECT_THAT(xml, Not(HasSubstr("Timing")));
  std::vector<std::string> order;
  // Joins kind and status so that one comparison checks the order too. For the port's element 2
  // means opened and 1 closed; the final status 0 is a run that went well.
  for (const XmlElement& x : xml_emitted()) order.push_back(x.what + std::to_string(x.status));
  EXPECT_EQ(order, (std::vector<std::string>{"main_header0", "hba2", "hba1", "status0"}));
  // The port's element is opened with the port named, closed without it.
  ASSERT_EQ(xml_emitted().size(), 4u);
  EXPECT_EQ(xml_emitted()[1].text, "port");
  EXPECT_EQ(xml_emitted()[2].text, "");
}

TEST_F(Converged, WorkerRunsTheMonitorAndReturnsWhenItEnds) {
  SDMDevice* d = port(0x8021);
  ASSERT_NE(d, nullptr);
  driver_reads_counters();
  settings("1", "5");
  Capture out;
  // The call returns after the monitor has ended, so the output can be taken at once with its
  // report complete.
  EXPECT_EQ(CreateThreadForCnaStatistics(d), 0);
  EXPECT_EQ(reports_of(out.take()).size(), 1u);
}

}  // namespace
