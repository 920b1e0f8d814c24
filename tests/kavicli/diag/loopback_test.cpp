// The loopback test on a simulated port: what one run sends and how it
// reads the driver's answers and failures, and the loop with its count,
// on-error policy, abort key, refusals and report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_hosts.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Bytes = std::vector<std::uint8_t>;

// Gives the brace lists in the table below an explicit Bytes type.
Bytes head(std::initializer_list<std::uint8_t> b) { return Bytes(b); }

// The fixture enters the code at two levels: one_run makes a single pass with a request the test
// fills in, while loop goes through the user's parameter table, the key polling and the report.
class Loopback : public DiagHost {
 protected:
  // One run with a request built from the table for this port.
  DiagTestResult* one_run(SDMDevice* d, DiagTestParams& p) {
    // The request is passed by reference because the run writes the size it really used back into
    // it. The result belongs to a list inside the library, which FreeDiagLoopBackList empties.
    Capture quiet;
    return DiagnosticsLoopBackTest(d, &p);
  }
  std::string loop(SDMDevice* d) {
    Capture out;
    rc_ = StartAdapterDiagnosticsLoopbackTest(d);
    return out.take();
  }
  int rc_ = -1;
};

TEST_F(Loopback, WhatOneRunSends) {
  SDMDevice* loopPort = build({.topology = 1});
  ASSERT_NE(loopPort, nullptr);
  struct Case {
    const char* what;
    int kind;
    std::uint32_t type;
    std::int32_t size;
    std::uint8_t p2p;
    std::uint32_t length;
    Bytes first;
    std::uint16_t options;
  } const cases[] = {
      {"CRPAT is 192 bytes", 1, 2, 1024, 0, 192, head({0xBE, 0xD7, 0x23, 0x47}), 0x00F2},
      {"point to point starts with the echo header", 1, 2, 1024, 1, 192, head({0x10, 0, 0, 0, 0x6B}), 0x80F2},
      {"CJTPAT is 232 bytes", 2, 0, 64, 0, 232, head({0x7E, 0x7E, 0x7E, 0x7E}), 0x00F0},
      {"CSPAT is 2048 bytes", 3, 1, 64, 0, 2048, head({0x7F, 0x7F}), 0x00F1},
      {"ELS echo is 252 bytes", 0, 3, 1024, 0, 252, head({0x10, 0, 0, 0, 0xA5, 0xA5}), 0x00F2},
      {"ELS echo CRPAT", 1, 3, 64, 0, 252, head({0x10, 0, 0, 0, 0xBE, 0xD7}), 0x00F2},
      {"a size below 8 becomes 8", 5, 4, 4, 0, 8, head({0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}), 0x00F1},
      {"the pattern repeats and is cut", 5, 7, 12, 0, 12,
       head({0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}), 0x00F2},
  };
  // The named patterns and the echo set their own length whatever size is asked for: 1024 becomes
  // 192 for CRPAT and 252 for the echo. The echo and point-to-point frames begin with four header
  // bytes, 10 00 00 00. In the options, point to point adds 0x8000, turning 0x00F2 into 0x80F2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each case, because the run before has overwritten DataSize.
    DiagTestParams p{};
    p.PatternKind = c.kind;
    p.LoopbackType = c.type;
    p.DataSize = c.size;
    p.PointToPoint = c.p2p;
    p.TestIncrement = 3;
    // Eight bytes are the whole user pattern. A 12-byte request holds it once and then its first
    // four bytes again.
    std::memset(p.DataPattern, 0xA5, 8);
    DiagTestResult* r = one_run(loopPort, p);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->StatusText, "Success");
    EXPECT_EQ(r->ResultCode, 0);
    const zvsim::LoopbackRequest sent = last_request();
    EXPECT_EQ(sent.length, c.length);
    // The caller's request must show the adjusted length, not the one it asked for: 4 comes back
    // as 8.
    EXPECT_EQ(static_cast<std::uint32_t>(p.DataSize), c.length);
    EXPECT_EQ(sent.options, c.options);
    EXPECT_EQ(sent.iterations, 3u);
    // Guards the iterator arithmetic on the next line, which would run past the end of a shorter
    // frame.
    ASSERT_GE(sent.head.size(), c.first.size());
    EXPECT_EQ(Bytes(sent.head.begin(), sent.head.begin() + static_cast<long>(c.first.size())), c.first);
    FreeDiagLoopBackList();
  }
}

TEST_F(Loopback, AnIncrementOfZeroAsksForOneIteration) {
  SDMDevice* d = build({});
  ASSERT_NE(d, nullptr);
  // The value initialisation leaves TestIncrement at 0, which is the case under test.
  DiagTestParams p{};
  p.LoopbackType = 2;
  p.DataSize = 64;
  p.PatternKind = 5;
  ASSERT_NE(one_run(d, p), nullptr);
  EXPECT_EQ(last_request().iterations, 1u);
}

TEST_F(Loopback, BusyAnswersAreRetriedThirtyTimesAndFail) {
  SDMDevice* d = build({});
  ASSERT_NE(d, nullptr);
  zvsim::Faults::set(zvsim::Channel::fc, 38, {.status = 2});
  DiagTestParams p{};
  p.LoopbackType = 2;
  p.DataSize = 64;
  p.PatternKind = 5;
  const std::uint64_t before = clock_.monotonic_ms();
  DiagTestResult* r = one_run(d, p);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(loopback_requests(), 30u);
  // The pause is one second and falls between attempts only: 30 requests have 29 gaps, and nothing
  // is waited after the last.
  EXPECT_EQ(clock_.monotonic_ms() - before, 29000u);
  EXPECT_STREQ(r->StatusText, "Failure");
  // Thirty busy answers are no pass.
  EXPECT_EQ(r->Status, 4);
  EXPECT_EQ(r->ResultCode, 42);
  // The verdict is also left in a global, which has to agree with the code in the result.
  EXPECT_EQ(g_iDiagResult, 42);
}

TEST_F(Loopback, DriverFailuresAndVerdicts) {
  SDMDevice* d = build({});
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* what;
    std::uint32_t driverStatus;
    const char* text;
    int status;
    int code;
    std::uint64_t requests;
  } const cases[] = {
      {"device not found is retried", 9, "DevNotFound", 4, 42, 30},
      {"another failure ends the run", 11, "Error=0x2000006f (Firmware mailbox failed)", 4, 42, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also restarts the request count. Otherwise the second case would see the 30 attempts of the
    // first added to its single one.
    zvsim::Faults::reset();
    zvsim::Faults::set(zvsim::Channel::fc, 38, {.status = c.driverStatus});
    DiagTestParams p{};
    p.LoopbackType = 2;
    p.DataSize = 64;
    DiagTestResult* r = one_run(d, p);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->StatusText, c.text);
    EXPECT_EQ(r->Status, c.status);
    EXPECT_EQ(r->ResultCode, c.code);
    EXPECT_EQ(loopback_requests(), c.requests);
    FreeDiagLoopBackList();
  }
}

TEST_F(Loopback, ErrorAnswersAddTheirCountsOverThirtyAttempts) {
  SDMDevice* d = build({.loopback = {{"need_reset", 1000}}});
  ASSERT_NE(d, nullptr);
  DiagTestParams p{};
  p.LoopbackType = 2;
  p.DataSize = 64;
  DiagTestResult* r = one_run(d, p);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->StatusText, "Error");
  EXPECT_EQ(r->ResultCode, 42);
  // The counts of all attempts are summed, 30 x 23 = 690, while the detail text keeps the figure
  // of a single answer, 0x0017.
  EXPECT_EQ(r->CRCErrorCount, 30u * 0x17);
  EXPECT_STREQ(r->DetailText, "CRCError=0x0017 DisparityError==0x0000 FrameLengthError=0x0000\n");
}

TEST_F(Loopback, TheLoopRunsCountOverIncrementRoundedUp) {
  SDMDevice* d = build({.topology = 1});
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "10");
  AddUserDiagnosticsData("TI", "3");
  AddUserDiagnosticsData("DP", "CRPAT");
  const std::string out = loop(d);
  EXPECT_EQ(rc_, 0);
  // 10 / 3 rounds up to 4 passes. The last one is not shortened: it still asks for 3 iterations,
  // so 12 are requested in all.
  EXPECT_EQ(loopback_requests(), 4u);
  EXPECT_EQ(last_request().iterations, 3u);
  EXPECT_EQ(last_request().options, 0x00F2);
  EXPECT_THAT(out, HasSubstr("Loopback Type            : External Loopback\n"));
  // The row ends in a carriage return, so that the next passing row is written over it.
  EXPECT_THAT(out, HasSubstr(" 0           CRPAT             Success     0         0           0\r"));
  EXPECT_THAT(out, HasSubstr("Finished 4 iterations in 0 second(s)..."));
  EXPECT_EQ(g_DiagState, kDiagFinished);
  EXPECT_EQ(line_mode_restores(), 1);
}

TEST_F(Loopback, StopOnErrorEndsAtALoopDownWithoutCountingIt) {
  SDMDevice* d = build({.topology = 1, .loopback = {{"completion_status", 0x400B}}});
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "5");
  AddUserDiagnosticsData("OE", "1");
  const std::string out = loop(d);
  // The stop comes after a single request, and the failed pass is left out of the total, so the
  // report speaks of 0 iterations.
  EXPECT_EQ(loopback_requests(), 1u);
  EXPECT_THAT(out, HasSubstr("Loop Down"));
  EXPECT_THAT(out, HasSubstr("Finished 0 iterations"));
  EXPECT_EQ(g_iDiagResult, 41);
  EXPECT_EQ(g_DiagState, kDiagFinished);
}

TEST_F(Loopback, AFrameSizeBelowTheDataSizeRefusesThePointToPointTest) {
  SDMDevice* d = build({.frame_size = 1024});
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("DS", "2048");
  const std::string out = loop(d);
  EXPECT_EQ(rc_, 47);
  EXPECT_EQ(g_iDiagResult, 47);
  EXPECT_EQ(g_DiagState, kDiagFinished);
  // The sizes are compared before anything is sent. The refusal still restores the terminal and
  // sets the final state, as a finished run does.
  EXPECT_EQ(loopback_requests(), 0u);
  EXPECT_THAT(out, HasSubstr("The HBA NVRAM Max Frame size (HBA 0 - 1024 bytes) is smaller than the diagnostics "
                             "data size (2048 bytes). Diagnostics test aborted!"));
  EXPECT_EQ(line_mode_restores(), 1);
}

TEST_F(Loopback, TheConvergedChipEchoesOnAnOnlinePointToPointLink) {
  // This reader stands for a port that is online: it answers 1 with a device status of 0. The
  // second reader below answers 2 for the offline case.
  zvfcmodel::set_port_status_read([](SDMDevice* dev) {
    dev->DeviceStatus = 0;
    return 1;
  });
  SDMDevice* built = build({});
  ASSERT_NE(built, nullptr);
  // The same port as a converged K7X chip reports it.
  SDMDevice converged = *built;
  converged.DeviceChipProperty.DeviceID = 0x8021;
  SDMDevice* d = &converged;
  // The rest of the test means nothing unless the changed ID really selects this chip type, so it
  // stops here if it does not.
  ASSERT_EQ(CoreGetKXCType(d), 17);
  AddUserDiagnosticsData("TC", "1");
  loop(d);
  // The loop writes its choice back into the user's own parameter row, so the switch to the echo
  // remains visible after the run.
  EXPECT_STREQ(UserDiagnosticsParam[kRowLoopbackType].value, "3");
  EXPECT_EQ(last_request().length, 252u);

  // Offline, the user's type stays external.
  zvfcmodel::set_port_status_read([](SDMDevice*) { return 2; });
  // The first run left "3" in this row, so the external type has to be entered again before the
  // offline run.
  AddUserDiagnosticsData("LT", "2");
  loop(d);
  EXPECT_STREQ(UserDiagnosticsParam[kRowLoopbackType].value, "2");
}

TEST_F(Loopback, OnALoopPortTheEchoTypeFallsBackToExternal) {
  SDMDevice* d = build({.topology = 1});
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "1");
  AddUserDiagnosticsData("LT", "3");
  loop(d);
  EXPECT_STREQ(UserDiagnosticsParam[kRowLoopbackType].value, "2");
  EXPECT_EQ(last_request().options, 0x00F2);
  // A length of 8 confirms that the data went out as external loopback; an echo would have been
  // 252 bytes long.
  EXPECT_EQ(last_request().length, 8u);
}

TEST_F(Loopback, ContinuousRunsFlushOtherKeysAndEndOnTheAbortKey) {
  preferences("node.app.diag.ascii.abortkey=q\n");
  SDMDevice* d = build({.topology = 1});
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "0");
  // With 'q' configured, the newline has lost its meaning as the abort key. Three scripted values
  // come before 'q', and three passes are made.
  scripted_keys() = {'x', -1, '\n', 'q'};
  const std::string out = loop(d);
  EXPECT_EQ(loopback_requests(), 3u);
  EXPECT_THAT(out, HasSubstr("Number of tests (1-65535): N/A"));
  EXPECT_THAT(out, HasSubstr("Finished 3 iterations"));
  // This matches 'x', the newline and 'q'; the -1 is a poll that found no key.
  EXPECT_EQ(keys_discarded(), 3);
  EXPECT_EQ(g_DiagState, kDiagFinished);
}

// Input at its end can bring no abort key: an unending run stops after its
// first pass instead of running for ever; a counted run counts its runs out.
// The abort key scripted last stops a loop that reads the end as no key.
TEST_F(Loopback, AContinuousRunEndsWhereItsInputEnds) {
  constexpr int kEnded = zvdiag::kInputEnded;
  // The third case shows how passes are counted: two empty polls allow two passes before the end
  // of input stops the loop. In the last case a count of 3 is met although every poll reports the
  // end.
  const struct {
    const char* what;
    const char* count;
    std::deque<int> keys;
    std::uint64_t runs;
  } cases[] = {
      {"ended from the start", "0", {kEnded, kEnded, '\n'}, 1},
      {"ended after another key", "0", {'x', kEnded, '\n'}, 1},
      {"ended after a poll with no key", "0", {-1, -1, kEnded, kEnded, '\n'}, 2},
      {"a counted run goes on", "3", {kEnded, kEnded, kEnded}, 3},
  };
  SDMDevice* d = build({.topology = 1});
  ASSERT_NE(d, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the request count, so that each case is compared with its own runs only.
    zvsim::Faults::reset();
    AddUserDiagnosticsData("TC", c.count);
    scripted_keys() = c.keys;
    const std::string out = loop(d);
    EXPECT_EQ(rc_, 0);
    EXPECT_EQ(loopback_requests(), c.runs);
    EXPECT_THAT(out, HasSubstr("Finished " + std::to_string(c.runs) + " iterations"));
    EXPECT_EQ(g_DiagState, kDiagFinished);
  }
}

TEST_F(Loopback, XmlModeHandsTheLastResultToTheEmitter) {
  SDMDevice* d = build({.topology = 1, .loopback = {{"completion_status", 0x4006}}});
  ASSERT_NE(d, nullptr);
  AddUserDiagnosticsData("TC", "2");
  bXmlOutPut = 1;
  const std::string out = loop(d);
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Diagnostics Settings")));
  // Two passes are requested but only one record is emitted, so the emitter is called once for the
  // run and not once for each pass.
  ASSERT_EQ(xml_emitted().size(), 1u);
  EXPECT_EQ(xml_emitted()[0].what, "loopback");
  EXPECT_EQ(xml_emitted()[0].status, 40);
  EXPECT_EQ(xml_emitted()[0].text, "Param Error");
  EXPECT_EQ(g_iDiagResult, 40);
}

TEST_F(Loopback, TheCommandLineRefusesTheOemFamily) {
  SDMDevice* d = build({.subsystem_device = 0x0230});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(isVuraTovrinCard(d), 1);
  Capture out;
  // This name differs from DiagnosticsLoopBackTest, the single pass used by one_run, only in the
  // case of one letter. This one is the entry for the command line, which checks the adapter
  // before it starts any loop.
  EXPECT_EQ(DiagnosticsLoopbackTest(d), 8);
  // The whole output is compared, so neither the settings nor a result row may be printed before
  // the refusal.
  EXPECT_EQ(out.take(), "Loopback is not supported for this adapter type (HBA instance 0 - ZV2562-S)!\n");
  EXPECT_EQ(loopback_requests(), 0u);
}

TEST_F(Loopback, TheOemFamilyNeedsTheMakersVendorId) {
  SDMDevice* d = build({.subsystem_vendor = 0x1014, .subsystem_device = 0x0230});
  ASSERT_NE(d, nullptr);
  // The device ID is the one the test above accepts, so the vendor ID alone decides here. A null
  // port answers 0 as well.
  EXPECT_EQ(isVuraTovrinCard(d), 0);
  EXPECT_EQ(isVuraTovrinCard(nullptr), 0);
}

TEST_F(Loopback, TheCommandLineRefusesAnUnsupportedType) {
  SDMDevice* d = build({});
  ASSERT_NE(d, nullptr);
  // The test board's subsystem IDs are those of a Sun-branded model.
  AddUserDiagnosticsData("LT", "3");
  Capture out;
  EXPECT_EQ(DiagnosticsLoopbackTest(d), 48);
  EXPECT_EQ(out.take(), "Unsupported loopback settings for selected adapter (HBA instance 0 - ZV2562-S)!\n");
  EXPECT_EQ(loopback_requests(), 0u);
  Capture none;
  // A missing port returns 8, the same code as the refused family, so only the message tells the
  // two apart.
  EXPECT_EQ(DiagnosticsLoopbackTest(nullptr), 8);
  EXPECT_EQ(none.take(), "Unable to locate the specified HBA!\n");
}

TEST_F(Loopback, ARowOverwritesWhilePassingAndStaysOnFailure) {
  DiagTestParams p{};
  p.Instance = 2;
  p.PatternKind = 5;
  std::memset(p.DataPattern, 0x3C, 8);
  DiagTestResult r{};
  std::snprintf(r.StatusText, sizeof r.StatusText, "%s", "Success");
  Capture out;
  PrintDiagnosticsLoopBackResult(&p, &r);
  r.ResultCode = 42;
  r.CRCErrorCount = 23;
  std::snprintf(r.StatusText, sizeof r.StatusText, "%s", "Error");
  PrintDiagnosticsLoopBackResult(&p, &r);
  PrintDiagnosticsLoopBackResult(&p, nullptr);
  // A passing row ends in a carriage return and can be overwritten. The failing row first moves to
  // a new line, which keeps the row before it, and ends in a newline, which keeps itself. The null
  // result prints nothing at all.
  EXPECT_EQ(out.take(),
            " 2  3C-3C-3C-3C-3C-3C-3C-3C    Success         0         0           0\r"
            "\n 2  3C-3C-3C-3C-3C-3C-3C-3C      Error        23         0           0\n");
}

}  // namespace
