// FC ping on a simulated port with targets: link counts measured from the
// first ping of each target in a loop, targets not present, a stop during a
// run, and the unified API's single-target entry with its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "diag/fabric/ping.h"
#include "diag_hosts.h"
#include "xml_check.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;

constexpr const char* kFirst = "21:00:02:5a:1e:71:00:01";
constexpr const char* kSecond = "21:00:02:5a:1e:71:00:02";

class FcPing : public DiagHost {
 protected:
  void TearDown() override {
    DeleteReadWriteBufferTestResultList();
    DiagHost::TearDown();
  }
  // Two targets; the first one's link failures grow by 2 with every read.
  SDMDevice* port() {
    nlohmann::json stats = {
        {"remote", {{{"wwpn", kFirst}, {"grow", {{"total_link_failures", 2}}}}, {{"wwpn", kSecond}}}}};
    return build({.stats = stats, .targets = {target(1, 0x010300), target(2, 0x010400)}});
  }
  static DiagTestParams request(int count) {
    DiagTestParams p{};
    p.TestCount = count;
    p.TestIncrement = 1;
    p.DataSize = 8;
    p.PatternKind = 5;
    return p;
  }
  DiagRWBufferTestResult* one_run(SDMDevice* d, DiagTestParams& p) {
    Capture quiet;
    return DiagnosticsFCPingTest(d, &p);
  }
  int single(SDMDevice* d, const char* target, int count, int stop = 0) {
    Capture quiet;
    ms_ = -1;
    std::memset(text_, 'x', sizeof text_);
    return DiagnosticsFCPing(d, target, count, stop, &ms_, text_, sizeof text_);
  }
  static void absent(SDMDevice* d, int n) {
    SDMTarget* t = d->TargetList.firstTarget;
    for (int i = 1; i < n; ++i) t = t->next;
    t->TargetFlags &= ~1u;
  }
  int ms_ = -1;
  char text_[128];
};

TEST_F(FcPing, ASecondRunCountsFromTheTargetsFirstPing) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  g_DiagState = kDiagRunning;
  DiagTestParams p = request(3);
  DiagRWBufferTestResult* first = one_run(d, p);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->Result, 0);
  EXPECT_EQ(first->DiagnosticsCode, 0);
  EXPECT_STREQ(first->StatusText, "3 replies in 0 ms");
  EXPECT_EQ(first->LinkFailureCount, 2);
  EXPECT_EQ(scsi_requests(), 6u);
  // One baseline per target, kept apart from the run's own records.
  ASSERT_NE(gDiagRWBufferTestResultList, nullptr);
  ASSERT_NE(gDiagRWBufferTestResultList->next, nullptr);
  EXPECT_EQ(gDiagRWBufferTestResultList->next->next, nullptr);
  EXPECT_NE(gDiagRWBufferTestResultList, first);

  DiagRWBufferTestResult* second = one_run(d, p);
  ASSERT_NE(second, nullptr);
  // Two reads per run: the second run's post-test read is six above the
  // first run's pre-test read.
  EXPECT_EQ(second->LinkFailureCount, 6);
  EXPECT_EQ(second->next->LinkFailureCount, 0);
  EXPECT_EQ(gDiagRWBufferTestResultList->next->next, nullptr);
  FreeRWBufferTestResultList(first);
  FreeRWBufferTestResultList(second);
}

TEST_F(FcPing, TheLoopReportsTheLastRunAndDropsTheBaselines) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "2");
  Capture out;
  const int rc = RunFCPingTest(d);
  const std::string said = out.take();
  EXPECT_EQ(rc, 0);
  EXPECT_THAT(said, HasSubstr("01-03-00           0          2          0          0          0 2 replies in 0 ms\n"));
  EXPECT_THAT(said, HasSubstr("01-03-00           0          6          0          0          0 2 replies in 0 ms\n"));
  EXPECT_EQ(gDiagRWBufferTestResultList, nullptr);
  EXPECT_EQ(g_DiagState, kDiagStop);
  EXPECT_EQ(line_mode_restores(), 1);
}

// Input at its end can bring no abort key: an unending loop stops after the
// run that found it. The abort key scripted last stops a loop that reads the
// end as no key.
TEST_F(FcPing, AnUnendingLoopEndsWhereItsInputEnds) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "0");
  scripted_keys() = {-1, zvdiag::kInputEnded, -1, '\n'};
  Capture out;
  const int rc = RunFCPingTest(d);
  out.take();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(g_TotalRun, 2);
  EXPECT_EQ(g_DiagState, kDiagStop);
}

// The XML report of a ping loop is one document from its first line on:
// no blank line before the declaration.
TEST_F(FcPing, TheXmlReportStartsWithItsDeclaration) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "1");
  zvcli::set_xml_emitters(nullptr);  // the reports themselves, not the recorder
  bXmlOutPut = 1;
  Capture out;
  const int rc = RunFCPingTest(d);
  bXmlOutPut = 0;
  const std::string xml = out.take();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u) << xml;
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
}

TEST_F(FcPing, ATargetNotPresentIsReportedAndNotPinged) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  absent(d, 2);
  g_DiagState = kDiagRunning;
  DiagTestParams p = request(2);
  DiagRWBufferTestResult* list = one_run(d, p);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->Result, 0);
  EXPECT_EQ(list->next->Result, -16);
  EXPECT_EQ(list->next->DiagnosticsCode, 44);
  EXPECT_STREQ(list->next->StatusText, "Unknown/Device not present");
  EXPECT_STREQ(list->next->DetailText, "Target (21-00-02-5a-1e-71-00-02) not present. Skipping...");
  EXPECT_EQ(g_bDiagErr, 1);
  EXPECT_EQ(scsi_requests(), 2u);
  FreeRWBufferTestResultList(list);
}

TEST_F(FcPing, AStopDropsTheRecordOfTheTargetBeingPinged) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  g_DiagState = kDiagStop;
  DiagTestParams p = request(2);
  EXPECT_EQ(one_run(d, p), nullptr);
  EXPECT_EQ(scsi_requests(), 0u);
}

TEST_F(FcPing, AFailedInquiryFailsTheTarget) {
  RemotePort refusing = target(1, 0x010300);
  refusing.scsi("unsupported", {"0x12"});
  SDMDevice* d = build({.targets = {refusing}});
  ASSERT_NE(d, nullptr);
  g_DiagState = kDiagRunning;
  DiagTestParams p = request(4);
  DiagRWBufferTestResult* list = one_run(d, p);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Result, -11);
  EXPECT_STREQ(list->StatusText, "Failed");
  EXPECT_THAT(list->DetailText, HasSubstr("FCping failed on target (21-00-02-5a-1e-71-00-01) Error=0x"));
  EXPECT_EQ(scsi_requests(), 1u);  // the first failure ends the cycles
  // The baseline keeps the INQUIRY's failure.
  ASSERT_NE(gDiagRWBufferTestResultList, nullptr);
  EXPECT_EQ(gDiagRWBufferTestResultList->Result, -10);
  FreeRWBufferTestResultList(list);
}

TEST_F(FcPing, OneTargetByName) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  g_DiagState = kDiagRunning;
  EXPECT_EQ(single(d, kFirst, -5), 0);
  EXPECT_EQ(scsi_requests(), 100u);
  EXPECT_STREQ(text_, "100 replies in 0 ms");
  EXPECT_EQ(ms_, 0);

  const struct {
    const char* what;
    const char* name;
    int count;
    int rc;
    const char* text;
  } cases[] = {
      {"nothing sent", kFirst, 0, 192, "Failed"},
      {"no name", "", 1, 132, "Invalid target WWPN!"},
      {"not hexadecimal", "21:00:02:5a:1e:71:00:0g", 1, 132, "Invalid World Wide Port Name!"},
      {"no such target", "21:00:02:5a:1e:71:00:09", 1, 118,
       "Unable to send Pass-Thru Inquiry on selected target device (LUN 0 not available)."},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = scsi_requests();
    EXPECT_EQ(single(d, c.name, c.count), c.rc) << c.what;
    EXPECT_STREQ(text_, c.text) << c.what;
    EXPECT_EQ(scsi_requests(), before) << c.what;
  }
  absent(d, 2);
  EXPECT_EQ(single(d, kSecond, 3), 46);
  EXPECT_STREQ(text_, "Target 21-00-02-5a-1e-71-00-02 is offline.");
  EXPECT_EQ(single(nullptr, kFirst, 1), 8);
  EXPECT_STREQ(text_, "Unable to find matching adapter port.");
  // Without a buffer nothing is written back.
  Capture quiet;
  int ms = -7;
  EXPECT_EQ(DiagnosticsFCPing(d, kFirst, 1, 0, &ms, text_, 0), 0);
  EXPECT_EQ(ms, -7);
}

// One INQUIRY that fails fails the ping of the target, wherever it comes in
// the count: the later answers do not undo it.
TEST_F(FcPing, AnyFailedInquiryFailsTheSingleTargetPing) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const struct {
    const char* what;
    std::uint32_t after;  // answers before the failing one
    int stop;
    std::uint64_t sent;
  } cases[] = {
      {"the first fails", 0, 0, 3},
      {"the second fails", 1, 0, 3},
      {"the last fails", 2, 0, 3},
      {"the first fails, stop on failure", 0, 1, 1},
  };
  for (const auto& c : cases) {
    g_DiagState = kDiagRunning;
    zvsim::Faults::reset();
    zvsim::Faults::set(zvsim::Channel::fc, 30, {.status = 11, .after = c.after, .times = 1});
    EXPECT_EQ(single(d, kFirst, 3, c.stop), 192) << c.what;
    EXPECT_STREQ(text_, "Failed") << c.what;
    EXPECT_EQ(ms_, -1) << c.what << ": no time for a ping that failed";
    EXPECT_EQ(scsi_requests(), c.sent) << c.what;
  }
  zvsim::Faults::reset();
  EXPECT_EQ(single(d, kFirst, 3), 0);
  EXPECT_STREQ(text_, "3 replies in 0 ms");
}

TEST_F(FcPing, TheCommandLineEntryRefusesAPortWithoutTargets) {
  SDMDevice* d = build({});
  ASSERT_NE(d, nullptr);
  Capture out;
  EXPECT_EQ(RunFCPingTest(d), 46);
  EXPECT_EQ(RunFCPingTest(nullptr), 8);
  EXPECT_THAT(out.take(), HasSubstr("Unable to find any target device. Diagnostics test aborted!"));
}

TEST_F(FcPing, TheCommandLineEntryRefusesWhenEveryTargetIsExcluded) {
  SDMDevice* d = build({.targets = {target(1, 0x010300)}});
  ASSERT_NE(d, nullptr);
  const fcmodeltest::Wwn first = fcmodeltest::wwn(kFirst);
  AddDeviceToDisableList(first.data(), 0, 0);
  Capture out;
  EXPECT_EQ(RunFCPingTest(d), 45);
  EXPECT_THAT(out.take(), HasSubstr("All devices are currently disabled!"));
  EXPECT_EQ(scsi_requests(), 0u);
}

TEST_F(FcPing, CountAndIncrementRowsCompared) {
  const struct {
    const char* count;
    const char* increment;
    const char* first;
    const char* second;
    int rc;
  } cases[] = {
      {"10", "2", "TC", "TI", 0}, {"1", "2", "TC", "TI", 2}, {"0", "2", "TC", "TI", 0},
      {"5", "0", "TC", "TI", 1},  {"5", "1", "TI", "TI", 1}, {"5", "1", "TC", "TC", -1},
  };
  for (const auto& c : cases) {
    AddUserDiagnosticsData("TC", c.count);
    AddUserDiagnosticsData("TI", c.increment);
    EXPECT_EQ(CompareUserFCPingParamValue(c.first, c.second), c.rc) << c.count << "/" << c.increment;
  }
}

}  // namespace

namespace {

// The HBA API adapter calls as the test scripts them: opens fail while
// failing_opens lasts, every call is counted.
struct HbaScript {
  int failing_opens = 0;
  int names = 0, opens = 0, closes = 0;
};
HbaScript& script() {
  static HbaScript s;
  return s;
}
constexpr std::uint32_t kFakeHandle = 0x7777;

class CtPing : public FcPing {
 protected:
  void SetUp() override {
    FcPing::SetUp();
    script() = {};
    zvdiag::HbaCalls calls{};
    calls.adapter_name = [](std::uint32_t, char* name) {
      ++script().names;
      std::snprintf(name, 64, "sim-fc-0");
      return std::uint32_t{0};
    };
    calls.open_adapter = [](char*) {
      ++script().opens;
      if (script().failing_opens > 0) {
        --script().failing_opens;
        return std::uint32_t{0};
      }
      return kFakeHandle;
    };
    calls.close_adapter = [](std::uint32_t handle) {
      EXPECT_EQ(handle, kFakeHandle);
      ++script().closes;
    };
    saved_hba_ = zvdiag::set_hba_calls(&calls);
  }
  void TearDown() override {
    zvdiag::set_hba_calls(&saved_hba_);
    FcPing::TearDown();
  }
  int command(SDMDevice* d, const char* target, int type) {
    Capture quiet;
    std::memset(text_, 'x', sizeof text_);
    return DiagnosticsCTCommand(d, target, 1, 0, &ms_, text_, sizeof text_, type);
  }
  zvdiag::HbaCalls saved_hba_{};
};

TEST_F(CtPing, AnAdapterThatFailsToOpenOnceKeepsTheFailure) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  absent(d, 2);
  script().failing_opens = 1;
  g_DiagState = kDiagRunning;
  DiagTestParams p = request(3);
  DiagRWBufferTestResult* list = nullptr;
  {
    Capture quiet;
    list = DiagnosticsCTPingTest(d, &p);
  }
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->next, nullptr);
  // The first cycle's open failed, the second's request went to a handle the
  // library does not know and failed, ending the cycles.
  EXPECT_EQ(list->Result, -9);
  EXPECT_EQ(script().opens, 2);
  EXPECT_EQ(script().closes, 1);
  EXPECT_STREQ(list->StatusText, "Failed!");
  // Not present: no verdict, a text that says so.
  EXPECT_EQ(list->next->Result, 0);
  EXPECT_EQ(list->next->DiagnosticsCode, 44);
  EXPECT_STREQ(list->next->StatusText, "Unknown/Device not present");
  EXPECT_EQ(list, gDiagRWBufferTestResultList);
}

TEST_F(CtPing, AnAdapterThatNeverOpensIsRetriedEveryCycle) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  script().failing_opens = 100;
  g_DiagState = kDiagRunning;
  DiagTestParams p = request(3);
  DiagRWBufferTestResult* list = nullptr;
  {
    Capture quiet;
    list = DiagnosticsCTFabricTraceRouteTest(d, &p);
  }
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Result, -8);
  EXPECT_STREQ(list->DetailText, "Unable to open the specified adapter:  sim-fc-0");
  EXPECT_EQ(script().opens, 6);  // three cycles on each of the two targets
  EXPECT_EQ(script().closes, 0);
}

// One request that fails fails the command, wherever it comes in the
// count: the later answers do not undo it.
TEST_F(CtPing, AnyFailedRequestFailsTheCommand) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  // The requests answer 0, except the one numbered failing_request (from 1).
  static int requests = 0;
  static int failing_request = 0;
  zvdiag::HbaCalls calls = zvdiag::hba_calls();
  calls.ct_request = [](bool, std::uint32_t handle, const std::uint8_t*) {
    EXPECT_EQ(handle, kFakeHandle);
    return ++requests == failing_request ? 0x1F : 0;
  };
  zvdiag::set_hba_calls(&calls);
  const struct {
    const char* what;
    int type;
    int failing;
    int stop;
    int rc;
    int sent;
  } cases[] = {
      {"ping, the first fails", 1, 1, 0, 209, 3},
      {"ping, the last fails", 1, 3, 0, 209, 3},
      {"trace route, the second fails", 2, 2, 0, 210, 3},
      {"ping, the first fails, stop on failure", 1, 1, 1, 209, 1},
      {"ping, all answered", 1, 0, 0, 0, 3},
      {"trace route, all answered", 2, 0, 0, 0, 3},
  };
  for (const auto& c : cases) {
    g_DiagState = kDiagRunning;
    requests = 0;
    failing_request = c.failing;
    std::memset(text_, 'x', sizeof text_);
    ms_ = -1;
    int rc = -1;
    {
      Capture quiet;
      rc = DiagnosticsCTCommand(d, kFirst, 3, c.stop, &ms_, text_, sizeof text_, c.type);
    }
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_STREQ(text_, c.rc == 0 ? "Success" : "Failed") << c.what;
    EXPECT_EQ(ms_, c.rc == 0 ? 0 : -1) << c.what;
    EXPECT_EQ(requests, c.sent) << c.what;
  }
  EXPECT_EQ(script().opens, script().closes);
}

TEST_F(CtPing, OneTargetByName) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  g_DiagState = kDiagRunning;
  // Another type opens and closes the adapter and sends nothing.
  EXPECT_EQ(command(d, kFirst, 3), 210);
  EXPECT_STREQ(text_, "Failed");
  EXPECT_EQ(script().opens, 1);
  EXPECT_EQ(script().closes, 1);

  const struct {
    const char* what;
    const char* name;
    int failing_opens;
    int type;
    int rc;
    const char* text;
  } cases[] = {
      {"the request fails", kFirst, 0, 1, 209, "Failed"},
      {"trace route fails", kFirst, 0, 2, 210, "Failed"},
      {"no open", kFirst, 1, 1, 209, "Unable to open the specified adapter:  sim-fc-0"},
      {"no name", "", 0, 1, 207, "Invalid target WWPN!"},
      {"not hexadecimal", "21:00:02:5a:1e:71:00:0z", 0, 1, 207, "Invalid World Wide Port Name!"},
      {"no such target", "21:00:02:5a:1e:71:00:09", 0, 1, 208,
       "Unable to send CT command on selected target device (LUN 0 not available)."},
  };
  for (const auto& c : cases) {
    script().failing_opens = c.failing_opens;
    EXPECT_EQ(command(d, c.name, c.type), c.rc) << c.what;
    text_[sizeof text_ - 1] = '\0';
    EXPECT_EQ(std::string(text_).substr(0, std::strlen(c.text)), c.text) << c.what;
  }
  absent(d, 2);
  EXPECT_EQ(command(d, kSecond, 1), 206);
  EXPECT_STREQ(text_, "Target 21-00-02-5a-1e-71-00-02 is offline");
}

}  // namespace
