// The D-Port test on a simulated 16 Gb port: the block the switch answers
// printed as a table, the busy retries on the virtual clock, the status
// words and the refusals before anything is sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "diag/fabric/dport.h"
#include "diag_hosts.h"
#include "uapi/exports/fc_records.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;
using ::testing::Not;

// The unified API hands its host this very record.
static_assert(sizeof(ZUAPI_DiagnosticsDPortTest) == sizeof(DPortTestResult));
static_assert(offsetof(ZUAPI_DiagnosticsDPortTest, HbaPortStatus) == offsetof(DPortTestResult, HbaPortStatus));
static_assert(offsetof(ZUAPI_DiagnosticsDPortTest, EndTime) == offsetof(DPortTestResult, EndTime));

constexpr std::uint16_t k16Gb = 0x2071;  // a chip of the D-Port kind
constexpr std::size_t kEnableDPortByte = 0x2c;
constexpr std::uint8_t kEnableDPortBit = 0x80;

// Link traffic failed, the rest passed; one value of each to see where it lands.
nlohmann::json block() {
  return {{"port_status", 1},    {"electrical_value", 0x11}, {"electrical_status", 1},
          {"optical_value", 0x22}, {"optical_status", 2},     {"traffic_value", 0x33},
          {"traffic_status", 3}};
}

class DPort : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    // The time stamps are local time; pin the zone so the text is known.
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) saved_tz_ = tz;
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    DiagHost::TearDown();
  }
  // A port that passes every check, answering this block.
  SDMDevice* port(nlohmann::json dport = block(), const char* firmware = "8.03.00") {
    SDMDevice* d = build({.device = k16Gb, .dport = std::move(dport)});
    if (d == nullptr) return nullptr;
    d->DeviceCurrentNVRAM[kEnableDPortByte] |= kEnableDPortBit;
    std::snprintf(d->DeviceNodeProperty.FirmwareVersion, sizeof d->DeviceNodeProperty.FirmwareVersion, "%s",
                  firmware);
    d->DeviceStatus = 0;
    return d;
  }
  std::string run(SDMDevice* d) {
    Capture out;
    rc_ = RunDPortDiagnosticTest(d);
    return out.take();
  }
  static std::uint64_t dport_calls() { return zvsim::Faults::calls(zvsim::Channel::fc, 62); }
  int rc_ = -1;
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(DPort, ACompletedRunPrintsTheTableAndAnswersThePortStatus) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const std::string out = run(d);
  // The HBA port passed: the command's success.
  EXPECT_EQ(rc_, 0);
  // The words are set in the order port, electrical, optical, link traffic.
  EXPECT_EQ(g_iDiagResult, 71);
  EXPECT_EQ(g_DiagState, kDiagStop);
  EXPECT_EQ(line_mode_restores(), 1);
  EXPECT_EQ(dport_calls(), 2u);  // started, then its result
  EXPECT_EQ(clock_.monotonic_ms(), 90'000u);
  EXPECT_THAT(out, HasSubstr("Starting D-Port test on HBA 0 (ZV2562), please wait...\n"));
  EXPECT_THAT(out, HasSubstr("Start Time: Tue Nov 14 22:13:20 2023\n"));
  EXPECT_THAT(out, HasSubstr("End Time  : Tue Nov 14 22:14:50 2023\n"));
  const std::string table =
      "         HBA Port Electrical Loopback    Optical Loopback        Link Traffic\n"
      "        -------- -------------------    ----------------        ------------\n"
      "Value         01                  11                  22                  33\n"
      "Status        01                  01                  02                  03\n"
      "Result    Passed              Passed             Skipped              Failed\n";
  EXPECT_THAT(out, HasSubstr(table));
}

TEST_F(DPort, ABusySwitchIsAskedTenTimesFiveSecondsApart) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  zvsim::Faults::set(zvsim::Channel::fc, 62, {.busy = 10});
  const std::string out = run(d);
  EXPECT_EQ(rc_, 0x47);
  EXPECT_EQ(dport_calls(), 10u);
  EXPECT_EQ(clock_.monotonic_ms(), 50'000u);
  EXPECT_THAT(out, HasSubstr("Status        47"));
  EXPECT_THAT(out, HasSubstr("Result   Pending"));
  EXPECT_EQ(g_iDiagResult, 73);  // the link traffic status of the zeroed block
}

TEST_F(DPort, ASwitchReadyAfterAFewBusyAnswersRunsTheTest) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  zvsim::Faults::set(zvsim::Channel::fc, 62, {.busy = 3});
  run(d);
  EXPECT_EQ(rc_, 0);
  EXPECT_EQ(clock_.monotonic_ms(), 15'000u + 90'000u);
}

TEST_F(DPort, AFailedDriverCallStillFillsAndPrintsTheRecord) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  zvsim::Faults::set(zvsim::Channel::fc, 62, {.status = 1});
  DPortTestResult r;
  std::memset(&r, 0xEE, sizeof r);
  {
    Capture quiet;
    ASSERT_EQ(DPortDiagnosticTest(d, &r), &r);
  }
  EXPECT_EQ(r.HbaPortStatus, 0x47);
  EXPECT_EQ(g_iDiagResult, 0x47);
  EXPECT_EQ(r.LinkTrafficStatus, 0);  // the zeroed block, copied all the same
  EXPECT_EQ(r.Instance, d->DeviceNumber);
  EXPECT_EQ(0, std::memcmp(r.PortWWPN, d->DevicePortProperty.WWN, 8));
  EXPECT_EQ(r.Reserved3[0], 0xEE);  // the caller's bytes the test does not own
  Capture quiet;
  EXPECT_EQ(DPortDiagnosticTest(d, nullptr), nullptr);
}

TEST_F(DPort, TheDriverStatusDecidesThePortStatusByte) {
  std::uint8_t block[64] = {};
  block[45] = 0x05;
  block[61] = 0x03;
  const struct {
    std::uint32_t status;
    std::size_t size;
    std::uint8_t port, traffic;
  } cases[] = {{0, 64, 0x05, 0x03},
               {0x20000073, 64, 0x4E, 0x03},  // the switch refused
               {0x20000067, 64, 0x47, 0x03},
               {0x20000075, 64, 0x47, 0x03},
               {0, 46, 0x05, 0x00}};  // a short block reads zero past its end
  for (const auto& c : cases) {
    DPortTestResult r{};
    zvdiag::fill_dport_record(block, c.size, c.status, &r);
    EXPECT_EQ(r.HbaPortStatus, c.port) << std::hex << c.status;
    EXPECT_EQ(r.LinkTrafficStatus, c.traffic) << std::hex << c.status;
  }
}

TEST_F(DPort, StatusCodesMapToWordsAndResults) {
  const struct {
    std::uint32_t code;
    const char* word;
    int result;
  } cases[] = {{1, "Passed", 0},      {2, "Skipped", 75}, {3, "Failed", 71},  {4, "Running", 74},
               {5, "RemoteHost", 76}, {6, "Stopped", 77}, {0, "Pending", 73}, {9, "Pending", 73},
               {0x4E, "Pending", 73}, {0x301, "Passed", 0}};
  for (const auto& c : cases) {
    char text[20] = "x";
    g_iDiagResult = -1;
    EXPECT_EQ(GetDportTestResult(c.code, text, sizeof text), text);
    EXPECT_STREQ(text, c.word) << c.code;
    EXPECT_EQ(g_iDiagResult, c.result) << c.code;
  }
  char small[4];
  GetDportTestResult(5, small, sizeof small);
  EXPECT_STREQ(small, "Rem");
  g_iDiagResult = -1;
  EXPECT_EQ(GetDportTestResult(1, nullptr, 20), nullptr);
  EXPECT_EQ(g_iDiagResult, -1);
}

TEST_F(DPort, ThePortStatusWordDecidesWhetherTheTestRuns) {
  const struct {
    std::uint32_t status;
    int rc;
    std::uint64_t calls;
  } cases[] = {{1, 41, 0}, {0x201, 0, 2}, {0x40, 0, 2}};
  for (const auto& c : cases) {
    SDMDevice* d = port();
    ASSERT_NE(d, nullptr);
    d->DeviceStatus = c.status;
    run(d);
    EXPECT_EQ(rc_, c.rc) << c.status;
    EXPECT_EQ(dport_calls(), c.calls) << c.status;
    EXPECT_EQ(g_DiagState, kDiagStop) << c.status;
  }
}

// A completed run in XML prints no table: its document's status tells the
// outcome, a failure with its reason; a port whose link is down is refused
// with a reason in either form.
TEST_F(DPort, EveryOutcomeIsTold) {
  const struct {
    const char* what;
    nlohmann::json dport;
    std::uint32_t status_word;
    int rc;
    int status;
    const char* text;
  } cases[] = {
      {"a pass", block(), 0, 0, 0, ""},
      {"a failure", nlohmann::json{{"port_status", 3}}, 0, 71, 1,
       "D-Port diagnostic test on HBA 0 (ZV2562) did not pass (HBA port status 0x03)!"},
      {"link down", block(), 1, 41, 1, "Unable to execute command (Link down)!"},
  };
  for (const auto& c : cases) {
    SDMDevice* d = port(c.dport);
    ASSERT_NE(d, nullptr);
    d->DeviceStatus = c.status_word;
    xml_emitted().clear();
    bXmlOutPut = 1;
    run(d);
    bXmlOutPut = 0;
    EXPECT_EQ(rc_, c.rc) << c.what;
    ASSERT_EQ(xml_emitted().size(), 1u) << c.what;
    EXPECT_EQ(xml_emitted()[0].status, c.status) << c.what;
    EXPECT_EQ(xml_emitted()[0].text, c.text) << c.what;
  }
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  d->DeviceStatus = 1;
  EXPECT_THAT(run(d), HasSubstr("Unable to execute command (Link down)!\n"));
  EXPECT_EQ(rc_, 41);
}

TEST_F(DPort, RefusalsComeBeforeAnythingIsSent) {
  const struct {
    const char* what;
    std::uint16_t chip;
    const char* firmware;
    bool enabled;
    int rc;
    const char* message;
  } cases[] = {
      {"firmware before 8.03", k16Gb, "8.02.99", true, 18, "Unsupported firmware on HBA 0 (ZV2562)"},
      {"a chip without D-Port", 0x2532, "8.03.00", true, 7,
       "This feature is not supported on this HBA (Instance 0 - ZV2562)!"},
      {"D-Port disabled in NVRAM", k16Gb, "9.00.00", false, 70,
       "D-Port diagnostic mode of HBA 0 (ZV2562) is currently disable!"},
  };
  for (const auto& c : cases) {
    SDMDevice* d = port(block(), c.firmware);
    ASSERT_NE(d, nullptr);
    // The simulated host keeps its first chip for the process: the port
    // record is told the other one.
    d->DeviceChipProperty.DeviceID = c.chip;
    if (!c.enabled) d->DeviceCurrentNVRAM[kEnableDPortByte] &= static_cast<std::uint8_t>(~kEnableDPortBit);
    EXPECT_EQ(CheckAdapterDPortOption(d), c.enabled ? 1 : 0) << c.what;
    const std::string out = run(d);
    EXPECT_EQ(rc_, c.rc) << c.what;
    EXPECT_THAT(out, HasSubstr(c.message)) << c.what;
    EXPECT_THAT(out, Not(HasSubstr("Start Time"))) << c.what;
    EXPECT_EQ(dport_calls(), 0u) << c.what;
  }
  EXPECT_EQ(RunDPortDiagnosticTest(nullptr), 8);
  EXPECT_EQ(CheckAdapterDPortOption(nullptr), 0);
}

TEST_F(DPort, OnlyAPassIsASuccessInTextAndInXml) {
  // A run still pending is none; each other status answers its word's
  // result, never the status byte itself (a pass is byte 1, which would
  // read as another failure's code).
  const struct {
    nlohmann::json dport;
    int rc;
  } cases[] = {{block(), 0},
               {{{"port_status", 3}}, 71},
               {{{"port_status", 2}}, 75},
               {{{"port_status", 0}}, 73}};
  for (const int xml : {0, 1}) {
    for (const auto& c : cases) {
      SDMDevice* d = port(c.dport);
      ASSERT_NE(d, nullptr);
      bXmlOutPut = xml;
      const std::string out = run(d);
      bXmlOutPut = 0;
      EXPECT_EQ(rc_, c.rc) << c.dport << (xml ? " in XML" : " in text");
      if (xml) EXPECT_THAT(out, Not(HasSubstr("HBA Port")));
    }
  }
  SDMDevice* d = port();
  d->DeviceCurrentNVRAM[kEnableDPortByte] &= static_cast<std::uint8_t>(~kEnableDPortBit);
  xml_emitted().clear();
  bXmlOutPut = 1;
  run(d);
  bXmlOutPut = 0;
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].status, 1);
  // The reason, as the text gives it.
  EXPECT_EQ(xml_emitted()[0].text, "D-Port diagnostic mode of HBA 0 (ZV2562) is currently disable!");
}

}  // namespace
