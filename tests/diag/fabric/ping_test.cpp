// FC ping on a simulated port with targets: link counts measured from the
// first ping of each target in a loop, targets not present, a stop during a
// run, and the unified API's single-target entry with its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "diag/fabric/ping.h"
#include "diag_hosts.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;

// The names target(1, ...) and target(2, ...) go by in these tests; the statistics in port() are
// tied to them.
constexpr const char* kFirst = "21:00:02:5a:1e:71:00:01";
constexpr const char* kSecond = "21:00:02:5a:1e:71:00:02";

class FcPing : public DiagHost {
 protected:
  // The baseline list is a global that outlives a run. Left standing, it would be there for the
  // next test's first ping, so it goes before the host does.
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
  // Goes by g_DiagState, which the test sets first: with kDiagStop nothing is pinged. The list
  // returned holds one record per target reached and is the caller's to free with
  // FreeRWBufferTestResultList.
  DiagRWBufferTestResult* one_run(SDMDevice* d, DiagTestParams& p) {
    Capture quiet;
    return DiagnosticsFCPingTest(d, &p);
  }
  int single(SDMDevice* d, const char* target, int count, int stop = 0) {
    Capture quiet;
    // The -1 and the row of x's match no expected result, so one left from an earlier call cannot
    // pass for a new one.
    ms_ = -1;
    std::memset(text_, 'x', sizeof text_);
    return DiagnosticsFCPing(d, target, count, stop, &ms_, text_, sizeof text_);
  }
  // n counts from 1. Clearing the lowest bit of TargetFlags is enough for both ping entries to
  // treat the target as gone; the list keeps it, so a run still gives it a record.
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
  // The read before the pings and the one after them differ by one step of growth, 2.
  EXPECT_EQ(first->LinkFailureCount, 2);
  // Two targets with three pings each.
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
  // The second target has no growth set, so its count stays 0 however often it is read.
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
  // Rows of two runs for the same target: 2 link failures after the first, 6 after the second, as
  // both are measured from the first run's baseline.
  EXPECT_THAT(said, HasSubstr("01-03-00           0          2          0          0          0 2 replies in 0 ms\n"));
  EXPECT_THAT(said, HasSubstr("01-03-00           0          6          0          0          0 2 replies in 0 ms\n"));
  // Unlike DiagnosticsFCPingTest, which leaves the baselines for the next run, the whole command
  // drops them when it ends.
  EXPECT_EQ(gDiagRWBufferTestResultList, nullptr);
  EXPECT_EQ(g_DiagState, kDiagStop);
  EXPECT_EQ(line_mode_restores(), 1);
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
  // Both requests went to the first target; the absent one got its record without any.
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
  // 0x12 is the SCSI INQUIRY opcode, the command the ping sends.
  refusing.scsi("unsupported", {"0x12"});
  SDMDevice* d = build({.targets = {refusing}});
  ASSERT_NE(d, nullptr);
  g_DiagState = kDiagRunning;
  DiagTestParams p = request(4);
  DiagRWBufferTestResult* list = one_run(d, p);
  ASSERT_NE(list, nullptr);
  // The run's record carries the ping's own -11, while the baseline further down has the -10 of
  // the command beneath it.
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
  // A negative count falls back to 100 pings.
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
  // The request counter is compared round each call, as all four rows must be refused before
  // anything is sent; a count of 0 is no success but 192.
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
  // With a buffer size of 0 the ping still succeeds, but the time is withheld along with the text:
  // ms keeps its -7.
  EXPECT_EQ(DiagnosticsFCPing(d, kFirst, 1, 0, &ms, text_, 0), 0);
  EXPECT_EQ(ms, -7);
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
  // 45 and not 46: the port does have a target, but the disable list takes it out.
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
  // A count below the increment gives 2, as 1 against 2 does, but a count of 0 passes. An
  // increment of 0 gives 1. The last two rows pass the wrong names: TI in first place gives 1, TC
  // in second place gives -1.
  for (const auto& c : cases) {
    AddUserDiagnosticsData("TC", c.count);
    AddUserDiagnosticsData("TI", c.increment);
    EXPECT_EQ(CompareUserFCPingParamValue(c.first, c.second), c.rc) << c.count << "/" << c.increment;
  }
}

}  // namespace
