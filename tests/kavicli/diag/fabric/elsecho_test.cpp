// The ELS echo test on a simulated port: frames per iteration and what they
// carry (counted by the simulated remote port), iterations and their waits
// on the virtual clock, the destination rules, rejected frames and the
// on-error policy, and the option table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>

#include "diag/diagstate.h"
#include "diag/fabric/elsecho.h"
#include "diag_hosts.h"
#include "zv/clock.h"
#include "zv/interrupt.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kRemote = "21:00:02:5a:1e:71:00:01";
constexpr const char* kRemoteKey = "2100025a1e710001";

class ElsEcho : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    InitializeUserDiagnosticsTable(kDiagElsEcho);
  }
  void TearDown() override {
    FreeDiagnosticsElsEchoPingList();
    FreeDiagnosticsElsEchoPingTestResultList();
    DiagHost::TearDown();
  }
  SDMDevice* port(RemotePort remote = target(1, 0x010300)) {
    SDMDevice* d = build({.targets = {std::move(remote)}});
    if (d != nullptr) d->DeviceStatus = 0;
    return d;
  }
  static void to_remote() {
    const fcmodeltest::Wwn w = fcmodeltest::wwn(kRemote);
    AddDiagnosticsElsEchoPingDestList(w.data(), nullptr, 0, 0, 0);
  }
  std::string run(SDMDevice* d) {
    Capture out;
    rc_ = RunEchoPingTest(d);
    return out.take();
  }
  std::uint64_t echoes() const {
    const auto r = zvsim::echo_requests(port_id_, kRemoteKey);
    return r ? r->count : 0;
  }
  int rc_ = -1;
};

TEST_F(ElsEcho, OneIterationSendsAFramePer256BytesOfPayload) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const struct {
    const char* size;
    std::uint64_t frames;
  } cases[] = {{"2048", 8}, {"256", 1}, {"100", 1}, {"4096", 8}};
  std::uint64_t sent = 0;
  for (const auto& c : cases) {
    to_remote();
    AddUserDiagnosticsElsEchoPingData("-L", c.size);
    AddUserDiagnosticsElsEchoPingData("-I", "0");
    run(d);
    EXPECT_EQ(rc_, 0) << c.size;
    EXPECT_EQ(echoes() - sent, c.frames) << c.size;
    sent = echoes();
    EXPECT_EQ(gDiagElsEchoPingList, nullptr);
  }
}

TEST_F(ElsEcho, AnIterationAsPrinted) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  to_remote();
  AddUserDiagnosticsElsEchoPingData("-P", "A5");
  AddUserDiagnosticsElsEchoPingData("-L", "512");
  const std::string out = run(d);
  EXPECT_THAT(out, HasSubstr("----------------------- ------ ------ -------- -------- --------- -------\n"
                             "Destination             Ping   Frame  Frame    Response Response  Echo \n"
                             "WWN                     Seq.   Sent   Received Length   Time      Status\n"
                             "----------------------- ------ ------ -------- -------- --------- -------\n"
                             "21-00-02-5A-1E-71-00-01      1      1        1      256   0.00 ms Success\n"
                             "21-00-02-5A-1E-71-00-01      2      1        1      256   0.00 ms Success\n"));
  // The pattern byte fills the frame after its 4-byte header.
  const auto sent = zvsim::echo_requests(port_id_, kRemoteKey);
  ASSERT_TRUE(sent.has_value());
  // The driver puts its own ECHO word before the 252 bytes of the request.
  ASSERT_EQ(sent->last.size(), 256u);
  EXPECT_EQ(sent->last[4], 0x10);
  EXPECT_EQ(std::count(sent->last.begin() + 8, sent->last.end(), 0xA5), 248);
  EXPECT_EQ(line_mode_restores(), 1);
  EXPECT_EQ(g_DiagState, kDiagStop);
}

TEST_F(ElsEcho, CountedIterationsWaitTheIntervalAfterEachOne) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  to_remote();
  AddUserDiagnosticsElsEchoPingData("-C", "3");
  AddUserDiagnosticsElsEchoPingData("-I", "2");
  run(d);
  EXPECT_EQ(rc_, 0);
  EXPECT_EQ(g_TotalRun, 3);
  EXPECT_EQ(echoes(), 3u);
  EXPECT_EQ(clock_.monotonic_ms(), 6000u);
}

// Input at its end can bring no abort key: an unending test stops after the
// iteration that found it. The abort key scripted last stops a loop that
// reads the end as no key.
TEST_F(ElsEcho, AContinuousTestEndsWhereItsInputEnds) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  to_remote();
  AddUserDiagnosticsElsEchoPingData("-C", "0");
  AddUserDiagnosticsElsEchoPingData("-I", "1");
  scripted_keys() = {-1, zvdiag::kInputEnded, -1, '\n'};
  run(d);
  EXPECT_EQ(rc_, 0);
  EXPECT_EQ(g_TotalRun, 2);
  EXPECT_EQ(echoes(), 2u);
}

// A virtual clock during whose first wait a termination signal comes: the
// request is recorded and the running test told to stop, as the handler does.
class SignalInTheFirstWait final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return inner_.monotonic_ms(); }
  std::int64_t wall_seconds() override { return inner_.wall_seconds(); }
  void sleep_ms(std::uint64_t ms) override {
    inner_.sleep_ms(ms);
    if (std::exchange(signalled_, true)) return;
    zv::interrupt_request(SIGTERM);
    g_DiagState = kDiagStop;
  }

 private:
  zv::VirtualClock inner_;
  bool signalled_ = false;
};

// A signal while a continuous test waits its interval ends the test within a
// second, not after the whole interval.
TEST_F(ElsEcho, ASignalCutsTheIntervalShort) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  to_remote();
  AddUserDiagnosticsElsEchoPingData("-C", "0");
  AddUserDiagnosticsElsEchoPingData("-I", "30");
  SignalInTheFirstWait clock;
  zv::set_clock(&clock);
  run(d);
  const std::uint64_t waited = clock.monotonic_ms();
  zv::set_clock(&clock_);
  zv::interrupt_clear();
  EXPECT_EQ(rc_, 0);
  EXPECT_EQ(g_TotalRun, 1);
  EXPECT_EQ(echoes(), 1u);
  EXPECT_EQ(waited, 1000u);
}

TEST_F(ElsEcho, RejectedFramesFailAndPolicyOneStopsAfterThatIteration) {
  RemotePort rejecting = target(1, 0x010300);
  rejecting.els_reject(0x09);
  SDMDevice* d = port(rejecting);
  ASSERT_NE(d, nullptr);
  to_remote();
  AddUserDiagnosticsElsEchoPingData("-C", "3");
  AddUserDiagnosticsElsEchoPingData("-E", "1");
  const std::string out = run(d);
  // Iterations ran: the frames' lines show the failure, and the test
  // answers it.
  EXPECT_EQ(rc_, kDiagTestFailed);
  EXPECT_EQ(g_TotalRun, 1);
  EXPECT_EQ(echoes(), 1u);
  EXPECT_THAT(out, HasSubstr(" Failed\n"));
}

TEST_F(ElsEcho, TheDestinationAndThePortAreCheckedBeforeAnythingIsSent) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  // A zero name takes the attached switch's, and this port has none.
  AddDiagnosticsElsEchoPingDestList(nullptr, nullptr, 0, 0, 0);
  std::string out = run(d);
  EXPECT_EQ(rc_, 207);
  EXPECT_THAT(out, HasSubstr("Unable to start Echo ELS command (No destination WWPN)!"));
  EXPECT_EQ(line_mode_restores(), 1);

  to_remote();
  d->DeviceStatus = 1;
  out = run(d);
  EXPECT_EQ(rc_, 194);
  EXPECT_THAT(out, HasSubstr("Unable to execute command (Link down)!"));
  EXPECT_EQ(g_iDiagResult, 194);
  EXPECT_EQ(echoes(), 0u);
  EXPECT_EQ(RunEchoPingTest(nullptr), 8);
}

TEST_F(ElsEcho, OptionNamesInAnyCase) {
  const struct {
    const char* name;
    int row;
  } cases[] = {{"--type", 5}, {"--TYPE", 5}, {"-t", 5}, {"--payloadpattern", 0}, {"-L", 1}, {"--Count", 2},
               {"-X", -1},    {"Type", -1}};
  for (const auto& c : cases) EXPECT_EQ(ValidateDiagnosticsElsEchoPingParamName(c.name), c.row) << c.name;
  AddUserDiagnosticsElsEchoPingData("--TYPE", "3");
  EXPECT_EQ(GetUserDiagnosticsElsEchoParamValue("-T"), 3);
  char value[24];
  EXPECT_EQ(GetUserDiagnosticsElsEchoParamStr("-T", value), 1);
  EXPECT_STREQ(value, "3");
  EXPECT_EQ(GetUserDiagnosticsElsEchoParamStr("--Type", value), -1);  // only by alias
  AddUserDiagnosticsElsEchoPingData("-P", "0123456789ABCDEF0123456789");
  EXPECT_EQ(GetUserDiagnosticsElsEchoParamStr("-P", value), 19);
}

TEST_F(ElsEcho, TheDestinationList) {
  const fcmodeltest::Wwn a = fcmodeltest::wwn("21:00:00:00:00:00:00:0a");
  const fcmodeltest::Wwn b = fcmodeltest::wwn("21:00:00:00:00:00:00:0b");
  EXPECT_EQ(AddDiagnosticsElsEchoPingDestList(a.data(), nullptr, 0x105, 512, 3), 0);
  EXPECT_EQ(AddDiagnosticsElsEchoPingDestList(b.data(), nullptr, 1, 256, 1), 0);
  ASSERT_EQ(FindDestTargetInDiagnosticsList(b.data()), GetDiagnosticsElsEchoPingList()->next);
  EXPECT_EQ(GetDiagnosticsElsEchoPingList()->WaitInterval, 5u);  // a byte
  ElsEchoPingDest update{};
  std::memcpy(update.DestWWPN, b.data(), 8);
  update.PayloadLength = 2048;
  UpdateEntryInDestinationTargetList(&update);
  EXPECT_EQ(FindDestTargetInDiagnosticsList(b.data())->PayloadLength, 2048u);
  DeletEntryInDiagnosticsList(a.data());
  EXPECT_EQ(GetDiagnosticsElsEchoPingList(), FindDestTargetInDiagnosticsList(b.data()));
  DeletEntryInDiagnosticsList(a.data());  // gone already: nothing happens
  EXPECT_EQ(AddDiagnosticsElsEchoPingTestList(nullptr), 115);
  EXPECT_EQ(GetSwitchWWN(nullptr, nullptr, 0), 207);
}

}  // namespace
