// The pending option-ROM request, the update class of each chip family and
// the refusal texts, on files of chosen sizes and on port records the
// library does not open.
#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "engine_hosts.h"
#include "core/frontend.h"
#include "optrom/request.h"

namespace {

using namespace enginetest;
using zv::optrom::refusal_for;

class OptromRequest : public ::testing::Test {
 protected:
  void TearDown() override { freeUserOptionROMReq(); }
  std::string file_of(std::size_t size) {
    const std::string path = dir_.file("f" + std::to_string(size) + ".bin");
    zvtest::write_file(path, std::string(size, 'x'));
    return path;
  }
  zvtest::TempDir dir_{"optreq"};
};

TEST_F(OptromRequest, KeywordsRecordRegionSizeAndPath) {
  struct Row {
    const char* keyword;
    std::size_t size;  // 0: no path
    int rc;
    std::int32_t region;  // after a starting region of 0x55
    bool recorded;
  } const rows[] = {
      {"all", 0x10000, 0, 0x00, true},        {"ALL", 0x20000, 0, 0x00, true},
      {"all", 0x100000, 0, 0xFF, true},       {"all", 0x20001, 0, 0xFF, true},
      {"all", 0, 0, 0xFF, false},             {"fw", 0x40000, 0, 0x01, true},
      {"fw", 0x40001, 30, 0x55, true},        {"fw2700", 0x40001, 0, 0x01, true},
      {"fw8300fc", 0x80001, 30, 0x55, true},  {"fw8300fcoe", 0x80000, 0, 0xA4, true},
      {"boot", 0x40000, 0, 0x07, true},       {"boot", 0x40001, 31, 0x55, true},
      {"boot", 0, 0, 0x07, false},            {"sp", 0, 0, 0x2B, false},
      {"edc", 0, 0, 0xFE, false},             {"bios", 0x100, 0, 0x55, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.keyword) + " " + std::to_string(r.size));
    freeUserOptionROMReq();
    ASSERT_EQ(addUserOptionROMRequest("region", "0x55"), 0);
    const std::string path = r.size != 0 ? file_of(r.size) : "";
    EXPECT_EQ(addUserOptionROMRequest(r.keyword, r.size != 0 ? path.c_str() : nullptr), r.rc);
    OptionROMUserRequest* req = getUserOptionROMReq();
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(req->Region, r.region);
    EXPECT_EQ(req->iFileSize, r.recorded ? static_cast<std::int32_t>(r.size) : 0);
    EXPECT_EQ(std::string(req->optROMFile), r.recorded ? path : "");
  }
}

TEST_F(OptromRequest, ActivationRegionTextAndTheRecordsLife) {
  EXPECT_EQ(getUserOptionROMReq(), nullptr);
  EXPECT_EQ(addUserOptionROMRequest(nullptr, "x"), 0);
  EXPECT_EQ(getUserOptionROMReq(), nullptr) << "a null keyword does nothing";
  ASSERT_EQ(addUserOptionROMRequest("act", "yes"), 0);
  EXPECT_EQ(getUserOptionROMReq()->ActivateFw, 1);
  ASSERT_EQ(addUserOptionROMRequest("act", nullptr), 0);
  EXPECT_EQ(getUserOptionROMReq()->ActivateFw, 1) << "null leaves it";
  ASSERT_EQ(addUserOptionROMRequest("act", "0"), 0);
  EXPECT_EQ(getUserOptionROMReq()->ActivateFw, 0);
  ASSERT_EQ(addUserOptionROMRequest("region", "0x2b"), 0);
  EXPECT_EQ(getUserOptionROMReq()->Region, 0x2B);
  EXPECT_EQ(g_ptrOptionROMRequest, getUserOptionROMReq());
  freeUserOptionROMReq();
  EXPECT_EQ(g_ptrOptionROMRequest, nullptr);
  ASSERT_EQ(addUserOptionROMRequest("sp", nullptr), 0);
  EXPECT_EQ(getUserOptionROMReq()->ActivateFw, 0) << "a new request starts from zeros";
}

TEST_F(OptromRequest, FilesThatCannotBeRecordedAreRefused) {
  ASSERT_EQ(addUserOptionROMRequest("region", "0x7"), 0);
  EXPECT_EQ(addUserOptionROMRequest("fw", dir_.file("missing.bin").c_str()), 1);
  // The record keeps 255 characters; a longer path would be cut to another
  // file's name.
  const std::string long_path = dir_.path() + "/" + std::string(256 - dir_.path().size() - 1, 'a');
  ASSERT_EQ(long_path.size(), 256u);
  zvtest::write_file(long_path, "x");
  Capture c;
  EXPECT_EQ(addUserOptionROMRequest("all", long_path.c_str()), 1);
  // Its caller reports the refusal, once.
  EXPECT_EQ(c.take(), "");
  EXPECT_EQ(getUserOptionROMReq()->Region, 7);
  EXPECT_EQ(getUserOptionROMReq()->optROMFile[0], '\0');
  const std::string longest = long_path.substr(0, 255);
  zvtest::write_file(longest, "xy");
  EXPECT_EQ(addUserOptionROMRequest("all", longest.c_str()), 0);
  EXPECT_EQ(std::string(getUserOptionROMReq()->optROMFile), longest);
}

TEST(OptromRefusals, TextAndStatusByClassAndUpdateType) {
  struct Row {
    int update_class, type;
    int status;
    const char* text;
  } const rows[] = {
      {1, 5, 16, "Flash update is not supported with selected HBA port instance %d (%s)!"},
      {1, 6, 16, "Flash update is not supported with selected HBA port instance %d (%s)!"},
      {1, 2, 16, "Flash update is not supported with selected HBA port instance %d (%s)!"},
      {2, 5, 21, "Flash update/save is unsupported on this OS!"},
      {3, 7, 19, "Flash update is not supported with this HBA (Instance %lu - %s)!"},
      {8, 4, 19, "Flash update is not supported with this HBA (Instance %lu - %s)!"},
      {9, 5, 19, "Flash update is not supported with this HBA (Instance %lu - %s)!"},
      {12, 19, 19, "Flash update is not supported with this HBA (Instance %lu - %s)!"},
      {13, 10, 16, "Flash update is not supported with selected HBA port instance %d (%s)!"},
      {11, 2, 16, "Flash update is not supported with selected HBA port instance %d (%s)!"},
  };
  for (const Row& r : rows) {
    const zv::optrom::Refusal got = refusal_for(r.update_class, r.type, false);
    EXPECT_EQ(got.status, r.status) << r.update_class << "/" << r.type;
    EXPECT_STREQ(got.text, r.text) << r.update_class << "/" << r.type;
  }
  EXPECT_STREQ(refusal_for(1, 2, true).text,
               "HBA instance %d - %s does not need to be upgraded (Already at latest version).");
  EXPECT_EQ(refusal_for(13, 2, true).status, 16);
}

// Port records of every chip code, enabled in the adapter properties.
class OptromUpdateClass : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    use(HostDescription{});
  }
  void build(const std::vector<SDMDevice>& records) {
    std::string rows;
    for (const SDMDevice& r : records) {
      rows += board_row(r.DeviceChipProperty.SubSystemID, r.DeviceChipProperty.SubVendorID);
      db_.add(r);
    }
    properties(rows);
    Capture quiet;
    BuildTCLIDevices();
  }
  Database db_;
};

TEST_F(OptromUpdateClass, ClassOfEveryChipCode) {
  struct Row {
    std::uint16_t device;
    int code;
    int update_class;
  } const rows[] = {
      {0x2100, 0, 7},   {0x2200, 1, 4},   {0x2300, 2, 2},   {0x2310, 3, 2},   {0x2312, 4, 2},   {0x2322, 5, 8},
      {0x6312, 6, 3},   {0x6322, 7, 3},   {0x5422, 8, 1},   {0x5432, 9, 1},   {0x2422, 10, 1},  {0x2432, 11, 1},
      {0x2532, 12, 1},  {0x8432, 13, 1},  {0x8000, 14, 7},  {0x8001, 15, 9},  {0x8020, 16, 6},  {0x8021, 17, 10},
      {0x8022, 18, 6},  {0x8023, 19, 6},  {0x8030, 20, 6},  {0x8031, 21, 11}, {0x8032, 22, 6},  {0x8033, 23, 6},
      {0x2031, 24, 11}, {0x2071, 25, 13}, {0x8041, 26, 12}, {0x1234, 100, 6},
  };
  std::vector<SDMDevice> records;
  std::uint32_t n = 0;
  for (const Row& r : rows) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "SN-C%02u", n);
    char tail[16];
    std::snprintf(tail, sizeof tail, "c%01x:%02x:01", n / 256, n % 256);
    records.push_back(synthetic(n, r.device, kMaker, static_cast<std::uint16_t>(0x0300 + n), serial, tail, 0));
    ++n;
  }
  // The two OEM boards of the 2300 class and the inbox driver of the 8 Gb
  // chip.
  records.push_back(synthetic(n++, 0x2312, kMaker, 0x0131, "SN-O1", "d0:00:01", 0));
  records.push_back(synthetic(n++, 0x2312, 0x103C, 0x12BA, "SN-O2", "d0:00:02", 0));
  SDMDevice inbox = synthetic(n++, 0x2532, kMaker, 0x0399, "SN-I1", "d0:00:03", 0);
  std::snprintf(inbox.DeviceNodeProperty.DriverVersion, sizeof inbox.DeviceNodeProperty.DriverVersion, "%s",
                "7.08.0033.1-vmw");
  records.push_back(inbox);
  build(records);

  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SDMDevice* d = listed(text(records[i].DevicePortProperty.WWN));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CoreGetKXCType(d), rows[i].code) << std::hex << rows[i].device;
    EXPECT_EQ(doKXCCheckForOptionROM(d), rows[i].update_class) << std::hex << rows[i].device;
  }
  EXPECT_EQ(doKXCCheckForOptionROM(listed("21:00:02:5a:1e:d0:00:01")), 5);
  EXPECT_EQ(doKXCCheckForOptionROM(listed("21:00:02:5a:1e:d0:00:02")), 5);
  EXPECT_EQ(doKXCCheckForOptionROM(listed("21:00:02:5a:1e:d0:00:03")), 120);
  EXPECT_EQ(doKXCCheckForOptionROM(nullptr), 7);

  std::snprintf(g_HostType, sizeof g_HostType, "%s", "Linux ia64");
  EXPECT_EQ(doKXCCheckForOptionROM(listed(text(records[2].DevicePortProperty.WWN))), 5) << "2300 on an IA64 host";
  EXPECT_EQ(doKXCCheckForOptionROM(listed(text(records[6].DevicePortProperty.WWN))), 5) << "6312 on an IA64 host";
  EXPECT_EQ(doKXCCheckForOptionROM(listed(text(records[10].DevicePortProperty.WWN))), 1);
}

TEST_F(OptromUpdateClass, RefusalsBeforeAnyFlowRuns) {
  SDMDevice unknown = synthetic(0, 0x8020, kMaker, 0x0301, "SN-R0", "e0:00:01", 0);
  SDMDevice old = synthetic(1, 0x2100, kMaker, 0x0302, "SN-R1", "e0:00:02", 0);
  SDMDevice inbox = synthetic(2, 0x2532, kMaker, 0x0303, "SN-R2", "e0:00:03", 0);
  std::snprintf(inbox.DeviceNodeProperty.DriverVersion, sizeof inbox.DeviceNodeProperty.DriverVersion, "%s",
                "7.08.0033.1-vmw");
  build({unknown, old, inbox});
  bXmlOutPut = 0;
  bMenu = 0;
  struct Row {
    const char* wwpn;
    int status;
    const char* text;
  } const rows[] = {
      {"21:00:02:5a:1e:e0:00:01", 9, "Unknown HBA type (Instance 0 SSVID=0x"},
      {"21:00:02:5a:1e:e0:00:02", 19, "Flash update is not supported with this HBA (Instance 1 - ZVOEM)!"},
      {"21:00:02:5a:1e:e0:00:03", 120, "Option is currently disabled with this OS/driver!"},
  };
  for (const Row& r : rows) {
    std::uint16_t count = 77;
    Capture c;
    EXPECT_EQ(updateOptionROMSingleHBA(listed(r.wwpn), "/nonexistent", &count, 0, 0), r.status) << r.wwpn;
    EXPECT_THAT(c.take(), ::testing::HasSubstr(r.text)) << r.wwpn;
    if (r.status == 9) EXPECT_EQ(count, 0) << "the report step stores the count";
    if (r.status == 120) EXPECT_EQ(count, 77) << "an early end leaves the count";
  }
  Capture c;
  EXPECT_EQ(updateOptionROMSingleHBA(nullptr, "x", nullptr, 0, 0), 8);
  EXPECT_THAT(c.take(), ::testing::HasSubstr("Unable to locate the specified HBA!"));
}

// A four-port Dorrit board: its third port carries the second pair's
// flash, which outside the menus only the all-ports form may write.
TEST_F(OptromUpdateClass, TheSecondPairOfADorritBoardNeedsAllPorts) {
  std::vector<SDMDevice> records;
  for (std::uint8_t n = 0; n < 4; ++n) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "d4:00:%02x", n + 1);
    records.push_back(synthetic(n, 0x2071, kMaker, 0x0164, "SN-D4", tail, n % 2, static_cast<std::uint8_t>(n + 1)));
  }
  build(records);
  SDMDevice* third = listed("21:00:02:5a:1e:d4:00:03");
  ASSERT_NE(third, nullptr);
  ASSERT_EQ(CheckAdapterFlashUpdateStatus(third, 0), 3);
  bMenu = 0;
  bXmlOutPut = 0;
  ASSERT_EQ(addUserOptionROMRequest("all", nullptr), 0);
  Capture c;
  EXPECT_EQ(updateOptionROMSingleHBA(third, "/nonexistent", nullptr, 0, 0), 16);
  EXPECT_THAT(c.take(), ::testing::HasSubstr("Flash update is not supported with selected HBA port instance 2 ("));
  freeUserOptionROMReq();
}

// What the XML report receives, one line per emitter call.
std::vector<std::string>& xml_calls() {
  static std::vector<std::string> calls;
  return calls;
}
zvcli::XmlEmitters xml_recorder() {
  zvcli::XmlEmitters e = zvcli::xml_emitters();
  e.main_header = [] { return xml_calls().push_back("main"), 0; };
  e.hba_header_footer = [](SDMDevice* d, int open, int close) {
    xml_calls().push_back(std::string("hba ") + (d != nullptr ? "port" : "none") + " " + std::to_string(open) +
                          std::to_string(close));
    return 0;
  };
  e.status_message = [](int status, const char* message, int reboot, int header, int footer) {
    xml_calls().push_back("status " + std::to_string(status) + std::to_string(reboot) + std::to_string(header) +
                          std::to_string(footer) + " " + (message != nullptr ? message : "(none)"));
    return 0;
  };
  e.status_message_no_reboot = [](int status, const char* message, int header, int footer) {
    xml_calls().push_back("noreboot " + std::to_string(status) + std::to_string(header) + std::to_string(footer) + " " +
                          (message != nullptr ? message : "(none)"));
    return 0;
  };
  return e;
}

TEST_F(OptromUpdateClass, RefusalsInTheXmlReport) {
  build({synthetic(0, 0x8020, kMaker, 0x0305, "SN-X0", "e5:00:01", 0)});
  SDMDevice* d = listed("21:00:02:5a:1e:e5:00:01");
  ASSERT_NE(d, nullptr);
  const zvcli::XmlEmitters recorder = xml_recorder();
  const zvcli::XmlEmitters saved = zvcli::set_xml_emitters(&recorder);
  bXmlOutPut = 1;
  bMenu = 0;
  bAllHBA = 0;
  xml_calls().clear();
  EXPECT_EQ(updateOptionROMSingleHBA(d, "/nonexistent", nullptr, 0, 0), 9);
  ASSERT_EQ(xml_calls().size(), 4u);
  EXPECT_EQ(xml_calls()[0], "main");
  EXPECT_EQ(xml_calls()[1], "hba port 10");
  EXPECT_EQ(xml_calls()[2], "hba none 01");
  EXPECT_THAT(xml_calls()[3], ::testing::StartsWith("status 1001 Unknown HBA type (Instance 0 SSVID=0x"));

  bAllHBA = 1;
  xml_calls().clear();
  EXPECT_EQ(updateOptionROMSingleHBA(d, "/nonexistent", nullptr, 0, 0), 9);
  // No document of its own: the port's element holds its outcome.
  ASSERT_EQ(xml_calls().size(), 3u);
  EXPECT_EQ(xml_calls()[0], "hba port 10");
  EXPECT_THAT(xml_calls()[1], ::testing::StartsWith("noreboot 100 Unknown HBA type"));
  EXPECT_EQ(xml_calls()[2], "hba none 01");

  xml_calls().clear();
  EXPECT_EQ(updateOptionROMAllHBAs("/nonexistent", 0, 0), 34);
  EXPECT_EQ(xml_calls().front(), "main");
  EXPECT_EQ(xml_calls().back(), "status 1101 Unable to update Flash to all HBAs (0 of 1 completed)!");

  // The second port of a two-port board, whose flash its first port
  // carries, has nothing to do while every adapter is updated: no failure.
  build({synthetic(0, 0x2532, kMaker, 0x0141, "SN-P2", "e6:00:01", 0, 1),
         synthetic(1, 0x2532, kMaker, 0x0141, "SN-P2", "e6:00:02", 1, 2)});
  SDMDevice* second = listed("21:00:02:5a:1e:e6:00:02");
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(CheckAdapterFlashUpdateStatus(second, 0), 2);
  xml_calls().clear();
  EXPECT_EQ(updateOptionROMSingleHBA(second, "/nonexistent", nullptr, 0, 0), 16);
  ASSERT_EQ(xml_calls().size(), 3u);
  EXPECT_THAT(xml_calls()[1], ::testing::StartsWith("noreboot 000 HBA instance 1 - "));
  EXPECT_THAT(xml_calls()[1], ::testing::EndsWith(" does not need to be upgraded (Already at latest version)."));
  EXPECT_EQ(xml_calls()[2], "hba none 01");
  bAllHBA = 0;
  bXmlOutPut = 0;
  zvcli::set_xml_emitters(&saved);
}

}  // namespace
