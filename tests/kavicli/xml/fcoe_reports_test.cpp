// The FCoE engine, DCB, FCoE information, virtual port and persistent LUN
// name reports over records and ports no library opened: their lines, and
// every document well formed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "cli_fixture.h"
#include "fabric/qos_model.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterlist.h"
#include "fcoe/alder.h"
#include "mfgcfg/mpi/dcb.h"
#include "xml/fcoereports.h"
#include "xml/xml.h"
#include "xml_check.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Checks the XML reports on FCoE engines, DCB settings, virtual ports and persistent LUN names,
// using a port and records filled in by hand. Tests call an emitter, take the text printed since
// the last take(), pass complete documents through document() for a well-formedness check, and
// then look for single lines. The emitters also depend on state outside their arguments: the
// format flags, the preferences file, the global device list, the engine log table and the
// priority bit mask. SetUp puts the flags, port and preferences into a known state, and TearDown
// restores the device list and clears the log table, because tests point both at objects that die
// with them.
class XmlFcoeTest : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bXmlOutPut = 1;
    port_.DeviceNumber = 2;
    port_.DeviceHandle = 0xFFFFFFF0;
    port_.DeviceStatus = 1;
    std::memset(port_.DevicePortProperty.WWN, 0x21, 8);
    std::memcpy(port_.DeviceNodeProperty.Model, "ZV8152", 6);
    // Kept so that TearDown can put it back; the virtual port test links port_ into the global
    // list, and that pointer would dangle once the fixture is gone.
    list_ = *GetMyDeviceList();
    // An empty preferences file, so the tests begin with none of the optional engine attributes
    // switched on.
    preferences("");
  }
  void TearDown() override {
    *GetMyDeviceList() = list_;
    // Tests hang rows from their own stack on this pointer, so it must not survive them.
    g_AlderLogTableList = nullptr;
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    CommandLineTest::TearDown();
  }
  // Installs the lines as the properties file and then calls SetTCLIPath. The file has to be in
  // place first. Tests call this in mid-run to change which optional attributes are printed.
  static void preferences(const std::string& lines) {
    install_file("tfcli.properties", lines);
    SetTCLIPath();
  }
  // Returns what was printed since the last call and moves the mark forward, so each check sees
  // the output of one emitter and not that of the ones before.
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  // A complete document, checked for well-formedness.
  std::string document(const std::string& text) {
    // An EXPECT does not stop the test, so the text is still returned and the caller's line checks
    // run even when the document is malformed.
    EXPECT_EQ(zvtest::xml_error(text), "") << text;
    return text;
  }
  // The pause type and its mask vary between cases, the rest is fixed. Just two of the map's bytes
  // are set, so the third stays zero and the map prints as 0E-FC-00.
  static AlderParams params(int pause, int mask) {
    AlderParams p{};
    p.PortType = 1;
    p.PauseType = pause;
    p.PriorityPauseMask = mask;
    p.FCoECOS = 3;
    p.AlderTimeOut = 40;
    p.RetryCount = 5;
    p.FirmwareUpdateTimeOut = 600;
    p.FCoEConfig = 1;
    p.FCoEConfigMax = 1;
    p.FCMap[0] = 0x0E;
    p.FCMap[1] = 0xFC;
    return p;
  }

  SDMDevice port_{};
  SDMDeviceList list_{};
  std::size_t seen_ = 0;
};

TEST_F(XmlFcoeTest, EngineParameters) {
  // A mask of 5 is given although the pause type is standard, to show that the mask is left out of
  // the report for this type.
  AlderParams standard = params(1, 5);
  take();
  EXPECT_EQ(XML_EmitAlderParametersSettingInfo(&port_, &standard, 0, 1, 1), 0);
  std::string text = document(take());
  EXPECT_THAT(text, HasSubstr("PortType=\"Trunk\""));
  EXPECT_THAT(text, HasSubstr("PauseType=\"Standard Pause\""));
  EXPECT_THAT(text, Not(HasSubstr("PriorityPauseMask")));
  EXPECT_THAT(text, HasSubstr("FCoEConfig=\"T11 Rev 0 Frame Format\""));
  // No optional key: the element ends with the COS.
  EXPECT_THAT(text, HasSubstr("FCoECOS=\"3\"/>\n</Alder>"));
  EXPECT_THAT(text, Not(HasSubstr("RetryCount")));

  AlderParams pfc = params(2, 5);
  pfc.FCoEConfig = 0;
  // Cleared first, so that the 5 read back below can come from nothing but the emitter.
  setBitMask(0);
  EXPECT_EQ(XML_EmitAlderParametersSettingInfo(&port_, &pfc, 1, 1, 1), 0);
  text = document(take());
  EXPECT_THAT(text, HasSubstr("PauseType=\"Prioriry Flow Control\""));
  EXPECT_THAT(text, HasSubstr("PriorityPauseMask=\"0x5\""));
  // 5 is binary 101, so bits 0 and 2 are marked and the other six are empty.
  EXPECT_THAT(text, HasSubstr("PriorityPauseBitMask=\"0[x] 1[ ] 2[x] 3[ ] 4[ ] 5[ ] 6[ ] 7[ ] \""));
  EXPECT_THAT(text, HasSubstr("FCoEConfig=\"Pre-T11 Frame Format\""));
  // The engine's menus see the mask's flags.
  EXPECT_EQ(getBitMask(), 5);

  // Each key switches on one attribute. The COS is printed without a key and sits between the
  // firmware timeout and the engine timeout, so the closing of the element moves from the COS to
  // the timeout when that one is enabled.
  preferences("node.alder.params.fcmap.enable=1\nnode.alder.params.retrycount.enable=1\n"
              "node.alder.params.updatefwtimeout.enable=1\nnode.alder.params.timeout.enable=1\n");
  EXPECT_EQ(XML_EmitAlderParametersSettingInfo(&port_, &standard, 0, 1, 1), 0);
  text = document(take());
  EXPECT_THAT(text, HasSubstr("FC_MAP=\"0E-FC-00\"\nRetryCount=\"5\"\nFirmwareUpdateTimeout=\"600\"\n"
                              "FCoECOS=\"3\"\nAlderTimeout=\"40\"/>"));
  preferences("node.alder.params.timeout.enable=1\n");
  // With both framing flags off the engine element is printed alone, without the HBA element
  // around it.
  EXPECT_EQ(XML_EmitAlderParametersSettingInfo(&port_, &standard, 0, 0, 0), 0);
  text = take();
  EXPECT_THAT(text, HasSubstr("FCoECOS=\"3\"\nAlderTimeout=\"40\"/>\n</Alder>"));
  EXPECT_THAT(text, Not(HasSubstr("<HBA>")));

  // A null port returns 8, but with framing asked for it still produces a complete document that
  // holds the message.
  EXPECT_EQ(XML_EmitAlderParametersSettingInfo(nullptr, &standard, 0, 1, 1), 8);
  EXPECT_THAT(document(take()), HasSubstr("No compatible HBA(s) found in current system !"));
}

TEST_F(XmlFcoeTest, EngineGeneralInformation) {
  take();
  EXPECT_EQ(XML_EmitAlderGenInfo(&port_, 1, 1), 0);
  const std::string text = document(take());
  EXPECT_THAT(text, HasSubstr("\t<HBA>\n<Alder>\n\t\t<GeneralInfo HostName=\""));
  EXPECT_THAT(text, HasSubstr("\t\tModel=\"ZV8152\""));
  // No version read yet: not available.
  EXPECT_THAT(text, HasSubstr("\t\tFirmwareVersion=\"N/A\" />\n</Alder>\n\t</HBA>"));
  EXPECT_THAT(text, Not(HasSubstr("<HBA Port")));
  EXPECT_EQ(XML_EmitAlderGenInfo(nullptr, 1, 1), 8);
  EXPECT_THAT(document(take()), HasSubstr("No compatible HBA(s) found in current system !"));
  // The refusal must read the same and stay well formed in the second format too.
  bXmlOutPut2 = 1;
  EXPECT_EQ(XML_EmitAlderGenInfo(nullptr, 1, 1), 8);
  EXPECT_THAT(document(take()), HasSubstr("No compatible HBA(s) found in current system !"));
}

TEST_F(XmlFcoeTest, AllEngineInformation) {
  take();
  // The header and footer are written here, around the call, since the report on one device is
  // meant to sit inside a document that its caller opens and closes.
  XML_EmitMainHeader();
  EXPECT_EQ(XML_EmitAllInfoForThisFCoEDevice(&port_), 0);
  XML_EmitMainFooter();
  // The log display writes documents of its own; on a port the library
  // does not know, the engine's log layout cannot be read for either log.
  const std::string text = take();
  EXPECT_THAT(text, HasSubstr("<FCoE_General_Information>\n<Alder>"));
  EXPECT_THAT(text, HasSubstr("</FCoE_General_Information>\n<FCoE_Parameters>"));
  // Cut at the log section so that both refusals are looked for inside it. If the section were
  // absent, find would return npos and substr would throw, which also fails the test.
  const std::string logs = text.substr(text.find("<FCoE_Logs>"));
  // The instance number and model in the message are those SetUp gave the port.
  const std::string refused = "Error getting log entry layout of selected FCoE engine (Instance 2 - ZV8152)!";
  const std::size_t first = logs.find(refused);
  // Must be an ASSERT: npos + 1 wraps to 0, so the second search would start again from the
  // beginning and prove nothing.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(logs.find(refused, first + 1), std::string::npos) << "logs 8 and 9";
  EXPECT_THAT(logs, HasSubstr("</FCoE_Logs>"));
  EXPECT_THAT(text, HasSubstr("<HBA Instance=\"2\""));
}

// A log fixture: a 4-byte head, then count entries of size bytes.
struct LogFixture {
  AlderLogTableEntry row{};
  std::vector<std::uint8_t> data;
  // Fills a table row and data that agree with it. With a count of 3 and a size of 8 the data is 4
  // + 24 = 28 bytes and the entries start at 4, 12 and 20. The zero fill terminates entries
  // shorter than their slot, and longer ones are cut to it. The caller must not pass more strings
  // than count, or the copy would run past the data.
  LogFixture(int id, int count, int size, const std::vector<std::string>& entries) {
    row.LogId = id;
    row.NumberOfEntries = count;
    row.EntrySize = size;
    // The angle brackets make the log name need escaping.
    std::strcpy(row.LogName, "Event <log>");
    data.assign(4 + static_cast<std::size_t>(count) * size, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
      std::memcpy(data.data() + 4 + i * size, entries[i].data(), std::min<std::size_t>(entries[i].size(), size));
  }
};

TEST_F(XmlFcoeTest, EngineLogEntries) {
  // One entry for each treatment: blanks around the text are trimmed, an ampersand is escaped, and
  // an empty entry is reported as "No Data".
  LogFixture log(8, 3, 8, {"  boot  ", "link&up", ""});
  g_AlderLogTableList = &log.row;
  take();
  EXPECT_EQ(XML_EmitPrintSpecificLogData(&port_, log.data.data(), static_cast<int>(log.data.size()), 8, 1, 1), 0);
  std::string text = document(take());
  EXPECT_THAT(text, HasSubstr("<FCoELogs>\n\t\t<LogID ID=\"8\"\n\t\tLogName=\"Event &lt;log&gt;\"/>"));
  EXPECT_THAT(text, HasSubstr("\t\t<Entry  No=\"0\"\n\t\tInfo=\"boot\"/>"));
  EXPECT_THAT(text, HasSubstr("\t\t<Entry  No=\"1\"\n\t\tInfo=\"link&amp;up\"/>"));
  EXPECT_THAT(text, HasSubstr("\t\t<Entry  No=\"2\"\n\t\tInfo=\"No Data\"/>"));

  // Entries that fill their whole size without a zero byte end at it.
  LogFixture full(9, 2, 4, {"ABCD", "EFGH"});
  // The second row ends the list and hangs behind the first, so finding log 9 means walking past
  // log 8.
  full.row.next = nullptr;
  log.row.next = &full.row;
  EXPECT_EQ(XML_EmitPrintSpecificLogData(&port_, full.data.data(), static_cast<int>(full.data.size()), 9, 1, 1), 0);
  text = document(take());
  EXPECT_THAT(text, HasSubstr("Info=\"ABCD\"/>"));
  EXPECT_THAT(text, HasSubstr("Info=\"EFGH\"/>"));

  // Data shorter than the table says: refused, nothing read past its end.
  const std::vector<std::uint8_t> shorter(log.data.begin(), log.data.end() - 1);
  // An allocation of exactly 27 bytes where the table calls for 28, so a read of the missing byte
  // would leave the block and a memory checker could see it.
  std::vector<std::uint8_t> heap_copy(shorter);
  EXPECT_EQ(XML_EmitPrintSpecificLogData(&port_, heap_copy.data(), static_cast<int>(heap_copy.size()), 8, 1, 1),
            1116);
  text = document(take());
  EXPECT_THAT(text, HasSubstr("No Data!"));
  EXPECT_THAT(text, Not(HasSubstr("FCoELogs")));
  // Null data of length 0 gets the same code as data that is too short.
  EXPECT_EQ(XML_EmitPrintSpecificLogData(&port_, nullptr, 0, 8, 1, 1), 1116);
  document(take());
  // No row has ID 5, which is told apart from missing data by its own code, 1117.
  EXPECT_EQ(XML_EmitPrintSpecificLogData(&port_, log.data.data(), static_cast<int>(log.data.size()), 5, 1, 1), 1117);
  EXPECT_THAT(document(take()), HasSubstr("Unable to find matching Log ID (Log id=5) in database!"));
}

TEST_F(XmlFcoeTest, DcbParametersByChip) {
  MpiConfigTableParams r{};
  r.DCBXEnable = 1;
  r.Willing = 0;
  r.PortPauseType = 2;
  r.SANPriorityCoS = 3;
  r.iSCSIPriorityCoS = 4;
  r.PriorityTxtMode = 1;
  // 2 is neither off nor on, so it has to print as "Unknown"; the 1 in the next field prints as
  // "Enabled".
  r.SANBandwidthPerc = 60;
  r.SANUnusedBwToLAN = 2;
  r.LANUnusedBwToSAN = 1;
  // Groups 0 to 7 get 10 to 17, so checking the first and last values also shows that the order is
  // kept.
  for (int i = 0; i < 8; ++i) r.PriorityGroup[i] = static_cast<std::uint8_t>(10 + i);
  // Two choices depend on the device ID. One prints separate FCoE and iSCSI classes instead of a
  // single SAN class, the other prints eight priority groups instead of the SAN bandwidth. 0x8044
  // has the first without the second, so neither may be derived from the other.
  const struct {
    std::uint16_t id;
    bool cos_pair;
    bool groups;
  } chips[] = {{0x8001, false, false}, {0x8021, false, false}, {0x8044, true, false}, {0x8020, true, true}};
  take();
  for (const auto& c : chips) {
    port_.DeviceChipProperty.DeviceID = c.id;
    EXPECT_EQ(XML_EmitNicMpiParams(&port_, &r, 0, 1, 1), 0);
    const std::string text = document(take());
    EXPECT_THAT(text, HasSubstr("DCBXEnable=\"Enabled\"\nWilling=\"Disabled\"\nPortPauseType=\"Per Priority Pause\""));
    if (c.cos_pair)
      EXPECT_THAT(text, HasSubstr("FCoEPriorityCoS=\"3\"\niSCSIPriorityCoS=\"4\"/>")) << c.id;
    else
      EXPECT_THAT(text, HasSubstr("SANPriorityCoS=\"3\"/>")) << c.id;
    EXPECT_THAT(text, HasSubstr("PriorityTxMode=\"Strict\""));
    if (c.groups) {
      EXPECT_THAT(text, HasSubstr("PriorityGroup0=\"10\""));
      EXPECT_THAT(text, HasSubstr("PriorityGroup7=\"17\""));
    } else {
      EXPECT_THAT(text, HasSubstr("SANBandwidthPercent=\"60\"")) << c.id;
    }
    EXPECT_THAT(text, HasSubstr("SANUnusedBwToLAN=\"Unknown\"\nLANUnusedBwToSAN=\"Enabled\"/>\n</ETS>"));
  }
  // Pause type 2 has a name, but 3 has none and falls back to the bare number.
  r.PortPauseType = 3;
  EXPECT_EQ(XML_EmitNicMpiParams(&port_, &r, 0, 1, 1), 0);
  EXPECT_THAT(document(take()), HasSubstr("PortPauseType=\"3\""));
  EXPECT_EQ(XML_EmitNicMpiParams(nullptr, &r, 0, 1, 1), 8);
  document(take());
}

TEST_F(XmlFcoeTest, FcoeGeneralInformation) {
  const std::uint8_t mac[6] = {0x00, 0x0E, 0x1E, 0xAA, 0xBB, 0x0C};
  // Three of the eight words are set, and they are printed as two-digit parts: 1, 2, 3 becomes
  // 01.02.03. The second array holds other numbers, so a mix-up of the two would show.
  const std::uint16_t mpi[8] = {1, 2, 3};
  const std::uint16_t edc[8] = {4, 5, 6};
  port_.DeviceChipProperty.DeviceID = 0x8001;
  take();
  // The third argument decides the addressing mode: 0x8000 here gives FPMA, and 0 in the next call
  // gives SPMA.
  EXPECT_EQ(XML_EmitPrintFCoEGenInfo(&port_, 1002, 0x8000, mac, mpi, edc, 1, 1), 0);
  std::string text = document(take());
  EXPECT_THAT(text, HasSubstr("<FCoE>\n<GenenalInfo \nMPIFwVersion=\"01.02.03\""));
  EXPECT_THAT(text, HasSubstr("VNPortMacAddress=\"00:0E:1E:AA:BB:0C\"\nVLANId=\"1002\"\n"
                              "MaxFrameSize=\"2500 Baby Jumbo\"\nAddressingMode=\"FPMA\"/>\n</FCoE>"));
  EXPECT_EQ(XML_EmitPrintFCoEGenInfo(&port_, 5, 0, mac, mpi, edc, 1, 1), 0);
  EXPECT_THAT(document(take()), HasSubstr("AddressingMode=\"SPMA\""));
  EXPECT_EQ(XML_EmitPrintFCoEGenInfo(nullptr, 5, 0, mac, mpi, edc, 1, 1), 8);
  document(take());
}

TEST_F(XmlFcoeTest, VirtualPortAndFabric) {
  // The emitter accepts an entry only if its number belongs to a port in the global list, so port
  // 2 is made the one member.
  GetMyDeviceList()->firstDevice = &port_;
  GetMyDeviceList()->lastDevice = &port_;
  GetMyDeviceList()->count = 1;
  AdapterEntry e{};
  e.Number = 2;
  e.vPortId = 3;
  e.vSANBound = 7;
  std::memset(e.WWNN, 0x20, 8);
  std::memset(e.WWPN, 0x21, 8);
  // The other two bytes stay zero, giving the port ID 00-00-E8.
  e.PortID[2] = 0xE8;
  std::strcpy(e.Model, "ZV8152");
  std::strcpy(e.Description, "Dual <port>");
  std::strcpy(e.SerialNumber, "SN1");
  take();
  EXPECT_EQ(XML_EmitVirtualPortInfo(&e, 1, 1), 0);
  std::string text = document(take());
  EXPECT_THAT(text, HasSubstr("\t<HBA>\n\t\t<GeneralInfo Port=\"2\"\n"));
  EXPECT_THAT(text, HasSubstr("\t\tDescription=\"Dual &lt;port&gt;\"\n\t\tVirtualPort=\"3\""));
  EXPECT_THAT(text, HasSubstr("\t\tPortID=\"00-00-E8\"\n\t\tSerialNumber=\"SN1\"\n\t\tBoundVF=\"7\"/>\n\t</HBA>"));
  EXPECT_THAT(text, Not(HasSubstr("<HBA Port")));
  // The second format names the same number Instance instead of Port.
  bXmlOutPut2 = 1;
  EXPECT_EQ(XML_EmitVirtualPortInfo(&e, 1, 1), 0);
  text = document(take());
  EXPECT_THAT(text, HasSubstr("\t\t<GeneralInfo Instance=\"2\"\n"));
  EXPECT_THAT(text, Not(HasSubstr("<HBA Instance")));
  bXmlOutPut2 = 0;
  // No port in the list has number 9, so an otherwise complete entry is refused with 8.
  e.Number = 9;
  EXPECT_EQ(XML_EmitVirtualPortInfo(&e, 1, 1), 8);
  EXPECT_THAT(document(take()), HasSubstr("No compatible HBA(s) found in current system !"));

  // The two flags print the opening and closing VirtualFabric lines; with both off, as in the next
  // call, just the line for the ID remains.
  XML_EmitVirtualFabricHeaderFooter(5, 1, 1);
  EXPECT_EQ(take(), "\t<VirtualFabric>\n\t<VF Id=\"5\"/>\n\t</VirtualFabric>\n");
  XML_EmitVirtualFabricHeaderFooter(6, 0, 0);
  EXPECT_EQ(take(), "\t<VF Id=\"6\"/>\n");
}

TEST_F(XmlFcoeTest, PersistentLunNames) {
  SDMTarget target{};
  SDMLun disk{};
  SDMLun other{};
  disk.LunID = 4;
  disk.LunInquiryHeader[0] = 0x00;  // a disk
  // All 16 bytes count as the name, so A0 to AF are printed. The second LUN leaves its size at
  // zero and is shown as "Unknown".
  disk.LunWWULNSize = 16;
  for (int i = 0; i < 16; ++i) disk.WWULN[i] = static_cast<std::uint8_t>(0xA0 + i);
  std::memcpy(disk.LunVendorID, "VENDORXY", 8);  // the whole width, no terminator
  // The two trailing blanks must survive into the report; product names are not trimmed the way
  // log entries are.
  std::memcpy(disk.LunProductID, "Disk  ", 6);
  std::strcpy(disk.LunOSSDeviceName, "/dev/sdb");
  other.LunID = 5;
  other.LunInquiryHeader[0] = 0x0C;  // a device type without persistent names
  disk.next = &other;
  target.LunList.firstLun = &disk;
  target.LunList.lastLun = &other;
  target.LunList.count = 2;
  // The port now points at locals of this test, so the list is emptied again further down before
  // they go out of scope.
  port_.TargetList.firstTarget = &target;
  port_.TargetList.lastTarget = &target;
  port_.TargetList.count = 1;
  take();
  // With neither a target nor a LUN named, the report covers every LUN of every target on the
  // port.
  EXPECT_EQ(XML_EmitUdevLunInfo(&port_, nullptr, nullptr, 1, 1, 1), 0);
  const std::string text = document(take());
  EXPECT_THAT(text, HasSubstr("\t<LUN ID=\"4\"\n\t\tWWULN=\"A0-A1-A2-A3-A4-A5-A6-A7-A8-A9-AA-AB-AC-AD-AE-AF\""));
  EXPECT_THAT(text, HasSubstr("\t\tVendor=\"VENDORXY\"\n\t\tProduct=\"Disk  \""));
  EXPECT_THAT(text, HasSubstr("\t\tOS_LUN_Name=\"/dev/sdb\""));
  // The name cannot be read from a port no library opened.
  EXPECT_THAT(text, HasSubstr("\t\tPersistent_LUN_Name=\"N/A\"/>"));
  EXPECT_THAT(text, HasSubstr("\t<LUN ID=\"5\"\n\t\tWWULN=\"Unknown\""));
  EXPECT_THAT(text, HasSubstr("\t\tPersistent_LUN_Name=\"Unsupported\"/>"));

  // A port without targets: the HBA element with nothing inside.
  port_.TargetList = SDMTargetList{};
  EXPECT_EQ(XML_EmitUdevLunInfo(&port_, nullptr, nullptr, 1, 1, 1), 0);
  EXPECT_THAT(document(take()), Not(HasSubstr("<Target>")));
  // A missing port returns 1 here, not the 8 of the other reports, and so does a LUN given without
  // its target.
  EXPECT_EQ(XML_EmitUdevLunInfo(nullptr, &target, nullptr, 1, 1, 1), 1);
  EXPECT_EQ(XML_EmitUdevLunInfo(&port_, nullptr, &disk, 1, 1, 1), 1);
  XML_EmitOnlyThisLunUdevInfo(&port_, nullptr, &disk);
  // One check covers all three refused calls above: none of them may print anything, even with
  // framing requested.
  EXPECT_EQ(take(), "");
}

}  // namespace
