// The engine's change poller: adapter events folded into a port's status
// bits, the polling loop's turns on a virtual clock, and the thread launcher.
#include <pthread.h>

#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "engine_hosts.h"
#include "events/zv_event_poll.h"
#include "fcmodel/engine/poller.h"
#include "zv/clock.h"
#include "zv/runner.h"
#include "zvsim/events.h"

namespace {

using namespace enginetest;
using namespace fcmodeltest;
using ::testing::HasSubstr;
using ::testing::Not;

// The engine's debug lines go to a message file of the test.
class DebugLog {
 public:
  // messagesfile and g_CoreEnableDebugMessage are process-wide, so keep one DebugLog alive at a
  // time: the destructor turns logging off and empties the path instead of restoring what was
  // there before.
  explicit DebugLog(const std::string& path) : path_(path) {
    std::snprintf(messagesfile, sizeof messagesfile, "%s", path.c_str());
    g_CoreEnableDebugMessage = 1;
  }
  ~DebugLog() {
    g_CoreEnableDebugMessage = 0;
    messagesfile[0] = '\0';
  }
  std::string take() {
    std::string text = zvtest::read_file(path_);
    // Removing the file with the read keeps these lines out of the next capture, since several
    // drains in one test log to the same path.
    std::remove(path_.c_str());
    return text;
  }

 private:
  std::string path_;
};

int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// ---- events of one drain

// Scripted drains: the codes each handle hands over, and the count it claims.
struct Drain {
  std::vector<std::uint32_t> codes;
  // Zero means "claim codes.size()"; any other value is reported as it stands, even when it is
  // larger than the number of codes written.
  std::uint32_t claimed = 0;
  SDMGT_STATUS status = SDMGT_NONE;
};
std::map<std::int32_t, Drain> g_drains;

// Reading does not consume the script: a handle hands over the same codes on each call until the
// test clears or replaces its entry. A handle with no entry succeeds with zero events.
SDMGT_STATUS scripted_aen(std::int32_t handle, ASYNCEVENT* events, std::uint32_t size, std::uint32_t* count) {
  *count = 0;
  auto it = g_drains.find(handle);
  if (it == g_drains.end()) return SDMGT_NONE;
  const Drain& d = it->second;
  if (d.status != SDMGT_NONE) return d.status;
  // size is in bytes, so it is divided down to a number of events. Only the writes are held to
  // that room; the claimed count is not, which lets a test report more events than fit.
  const std::size_t room = size / sizeof(ASYNCEVENT);
  for (std::size_t i = 0; i < d.codes.size() && i < room; ++i) events[i].EventCode = d.codes[i];
  *count = d.claimed != 0 ? d.claimed : static_cast<std::uint32_t>(d.codes.size());
  return SDMGT_NONE;
}

class PortEvents : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    use(three_ports());
    rebuild();
    port_ = listed(text(wwn(ThreePorts::kWwpn[0]).data()));
    ASSERT_NE(port_, nullptr);
    // handleAEN skips a port without this flag, so a scripted drain on port_ would never be read.
    ASSERT_NE(port_->DeviceControlFlags & kSdmControlAenEnabled, 0u);
    g_drains.clear();
  }
  void TearDown() override {
    zvengine::set_poller_calls(nullptr);
    zvsim::Events::reset();
    EngineHosts::TearDown();
  }
  // Starts from the current call table and replaces the event query alone, so the poller's other
  // calls keep their behaviour.
  void script() {
    zvengine::PollerCalls c = zvengine::poller_calls();
    c.get_aen = scripted_aen;
    zvengine::set_poller_calls(&c);
  }
  // handleAEN's result, with what it printed and logged.
  int drain(std::string* printed, std::string* logged = nullptr) {
    // Logging is on only for this one handleAEN call, so fixture setup and the test's own steps
    // stay out of the captured text.
    DebugLog log(dir_.file("messages.log"));
    Capture out;
    const int rc = handleAEN();
    *printed = out.take();
    if (logged != nullptr) *logged = log.take();
    return rc;
  }

  SDMDevice* port_ = nullptr;
};

// Link down sets 0x1001 and the later link up takes those bits away again, leaving 0x8. The result
// still is -2, because one event in the drain counted as a change even though its bits are gone.
TEST_F(PortEvents, LinkDownThenUpLeavesLinkUpAndCountsAsAChange) {
  script();
  g_drains[port_->DeviceHandle] = {{3, 2}};
  std::string printed;
  EXPECT_EQ(drain(&printed), -2);
  EXPECT_EQ(port_->DeviceStatus, 0x8u);
  const std::string head = "HBA " + std::to_string(port_->DeviceNumber) + "-" + port_->DeviceNodeProperty.Model;
  EXPECT_EQ(printed, "\n" + head + ": Event[0] (Link Down)\n" + head + ": Event[1] (Link Up)\n");
  // Drained: the next turn has nothing to say.
  g_drains.clear();
  EXPECT_EQ(drain(&printed), 0);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(port_->DeviceStatus, 0x8u);
}

// script() is not called here, so the events take the poller's ordinary query. The second drain
// comes back empty without any reset by the test, which shows that this path does consume what it
// reads.
TEST_F(PortEvents, EventsTheDriverRaisedReachThePortThroughTheLibrary) {
  zvsim::Events::inject(20, {.code = zvsim::kEventLinkDown});
  zvsim::Events::inject(20, {.code = zvsim::kEventLinkUp});
  zvsim::Events::inject(22, {.code = zvsim::kEventLipOccurred});
  // One cycle of the library's event thread moves them into its queues.
  zv::fcdrv::poll_all_ports();
  std::string printed;
  EXPECT_EQ(drain(&printed), -2);
  EXPECT_EQ(port_->DeviceStatus, 0x8u);
  EXPECT_EQ(listed(text(wwn(ThreePorts::kWwpn[2]).data()))->DeviceStatus, 0x4u);
  EXPECT_EQ(count_of(printed, ": Event["), 3);
  EXPECT_EQ(drain(&printed), 0);
  EXPECT_EQ(printed, "");
}

// Global because a lambda without captures can record only into static storage.
std::vector<std::int32_t> g_asked;

TEST_F(PortEvents, APortThatCannotDeliverEventsIsNotAsked) {
  zvengine::PollerCalls c = zvengine::poller_calls();
  c.get_aen = [](std::int32_t handle, ASYNCEVENT*, std::uint32_t, std::uint32_t* count) -> SDMGT_STATUS {
    g_asked.push_back(handle);
    *count = 0;
    return SDMGT_NONE;
  };
  zvengine::set_poller_calls(&c);
  g_asked.clear();
  port_->DeviceControlFlags &= ~kSdmControlAenEnabled;
  std::string printed, logged;
  EXPECT_EQ(drain(&printed, &logged), 0);
  EXPECT_EQ(printed, "");
  EXPECT_THAT(logged, HasSubstr("handleAEN: Skipping Device [" + std::to_string(port_->DeviceNumber)));
  // One query for each device except port_. The size check also catches a device asked twice,
  // which the check on port_'s handle would miss.
  EXPECT_EQ(g_asked.size(), engine().size() - 1);
  EXPECT_THAT(g_asked, Not(::testing::Contains(port_->DeviceHandle)));
}

TEST_F(PortEvents, EachCodeSetsItsBitsAndSaysWhetherItIsAChange) {
  script();
  struct Case {
    std::vector<std::uint32_t> codes;
    std::uint32_t status;
    int rc;
    const char* text;
  } const cases[] = {
      {{1}, 0x4, 0, "Lip Occurred"},
      {{2}, 0x8, 0, "Link Up"},
      // Link down also marks the update to send.
      {{3}, 0x1001, -2, "Link Down"},
      {{4}, 0x0, 0, "Lip Reset Occurred"},
      {{5}, 0x10, -2, "SCR Update"},
      {{6}, 0x10, -2, "Device Update"},
      {{7}, 0x0, 0, "**Unknown**"},
      // Shown, but never kept as the port's state.
      {{8}, 0x0, 0, "Dport Diagnosis"},
      {{9}, 0x10000, 0, "FEC Active"},
      {{42}, 0x0, 0, "**Unknown**"},
      {{1, 3, 2}, 0x0C, -2, "Link Up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from zero makes the expected status the work of this drain alone. The return code
    // follows the kind of event, not the stored bits: code 2 moves the status from 0 to 0x8 and
    // still returns 0. In the last case code 1 gives 0x4, code 3 adds 0x1001, and code 2 clears
    // those and adds 0x8, which leaves 0x0C.
    port_->DeviceStatus = 0;
    g_drains[port_->DeviceHandle] = {c.codes};
    std::string printed;
    EXPECT_EQ(drain(&printed), c.rc);
    EXPECT_EQ(port_->DeviceStatus, c.status);
    EXPECT_THAT(printed, HasSubstr("Event[" + std::to_string(c.codes.size() - 1) + "] (" + c.text + ")"));
  }
}

TEST_F(PortEvents, MoreThanSixtyFourEventsAreCutToSixtyFour) {
  script();
  // 64 real codes with a claim of 70: the poller has to cut the count to 64, or it would go on to
  // read six entries that were never filled.
  g_drains[port_->DeviceHandle] = {std::vector<std::uint32_t>(64, 1), 70};
  std::string printed, logged;
  drain(&printed, &logged);
  EXPECT_EQ(count_of(printed, "(Lip Occurred)"), 64);
  EXPECT_THAT(printed, Not(HasSubstr("Event[64]")));
  EXPECT_THAT(logged, HasSubstr("ajusted count to 64"));
  EXPECT_THAT(logged, HasSubstr("has (64) events"));
}

TEST_F(PortEvents, ADrainGivingTheStoredBitsChangesNothing) {
  script();
  // Code 2 yields exactly the 0x8 already stored, so there is no difference to store or log.
  port_->DeviceStatus = 0x8;
  g_drains[port_->DeviceHandle] = {{2}};
  std::string printed, logged;
  EXPECT_EQ(drain(&printed, &logged), 0);
  EXPECT_EQ(port_->DeviceStatus, 0x8u);
  EXPECT_THAT(logged, Not(HasSubstr("Notification status")));
  // A different set is stored and logged, with 0x8000 while the link is up.
  g_drains[port_->DeviceHandle] = {{5}};
  drain(&printed, &logged);
  // The new set replaces the old one: 0x8 is gone, not merged into 0x18. The 0x8000 appears only
  // in the logged value, 0x8010, and is not kept in the status.
  EXPECT_EQ(port_->DeviceStatus, 0x10u);
  EXPECT_THAT(logged, HasSubstr("] = [8010]"));
}

TEST_F(PortEvents, AFailedQueryIsReportedAndTheOtherPortsStillDrain) {
  script();
  g_drains[port_->DeviceHandle] = {{}, 0, static_cast<SDMGT_STATUS>(0x20000072)};
  SDMDevice* other = listed(text(wwn(ThreePorts::kWwpn[2]).data()));
  g_drains[other->DeviceHandle] = {{3}};
  std::string printed;
  // The failing port delivers no events, so the -2 can come only from the link down on the other
  // port.
  EXPECT_EQ(drain(&printed), -2);
  EXPECT_THAT(printed, HasSubstr(": Unable to complete query AEN (0x20000072) ("));
  EXPECT_EQ(other->DeviceStatus, 0x1001u);
}

// ---- the polling loop on a virtual clock

// Stops the core's polling switch once the virtual time reaches the end.
class StoppingClock final : public zv::Clock {
 public:
  explicit StoppingClock(std::uint64_t end_seconds) : end_ms_(end_seconds * 1000) {}
  std::uint64_t monotonic_ms() override { return ms_; }
  std::int64_t wall_seconds() override { return kStart + static_cast<std::int64_t>(ms_ / 1000); }
  // Virtual time moves only here, so the loop under test must sleep to make progress. The switch
  // goes off during the sleep that reaches the end, and no turn starts at the end time itself.
  void sleep_ms(std::uint64_t ms) override {
    ms_ += ms;
    if (ms_ >= end_ms_) OSSStopCorePollingLoop();
  }
  std::int64_t elapsed() const { return static_cast<std::int64_t>(ms_ / 1000); }
  static constexpr std::int64_t kStart = 1700000000;

 private:
  std::uint64_t ms_ = 0;
  std::uint64_t end_ms_;
};

// Points at the local clock of run(), so it may be followed only while run() is executing. The
// recording calls installed by SetUp depend on it.
StoppingClock* g_clock = nullptr;
std::vector<std::int64_t> g_beacons;
std::vector<std::int64_t> g_polls;
int g_port_result = 0;

class PollingLoop : public testing::Test {
 protected:
  void SetUp() override {
    g_beacons.clear();
    g_polls.clear();
    g_port_result = 0;
    g_localConfigChange = 0;
    ClearSingleRefresh();
    // The engine remembers across loop runs that its first turn is over; without this reset a
    // test's announcements would depend on which tests ran before it.
    zvengine::reset_first_turn();
    CoreSetPollingInterval(30);
    zvengine::PollerCalls c = zvengine::poller_calls();
    c.target_beacon = [] { return g_beacons.push_back(g_clock->elapsed()), 0; };
    // g_port_result is read when the call is made, so a test can set it after SetUp or change it
    // between two runs.
    c.port_state_change = [] { return g_polls.push_back(g_clock->elapsed()), g_port_result; };
    c.lun_path_change = [] { return 0; };
    c.fo_stop_statistics = [] { return 0; };
    zvengine::set_poller_calls(&c);
  }
  void TearDown() override {
    zvengine::set_poller_calls(nullptr);
    zv::set_clock(nullptr);
    g_bContinuePolling = 1;
  }
  // Runs the loop until the virtual time reaches the end; what it printed.
  std::string run(std::uint64_t seconds) {
    // Each run gets a fresh clock, so elapsed time restarts at zero, while the engine's memory of
    // the first turn carries over from one run to the next.
    StoppingClock clock(seconds);
    g_clock = &clock;
    zv::set_clock(&clock);
    g_bContinuePolling = 1;
    Capture out;
    pollingEvents();
    // The clock is a local, so it has to be uninstalled before it goes out of scope.
    zv::set_clock(nullptr);
    return out.take();
  }
};

TEST_F(PollingLoop, AChangeIsAnnouncedOncePerIntervalAndNeverOnTheFirstTurn) {
  g_port_result = -2;
  const std::string printed = run(95);
  // Turns are a second apart and a poll is due once more than 30 seconds have passed, hence steps
  // of 31. The poll at 0 sees the change but stays silent, so four polls give three announcements.
  EXPECT_EQ(g_polls, (std::vector<std::int64_t>{0, 31, 62, 93}));
  EXPECT_EQ(count_of(printed, "Change detected, please refresh current configuration."), 3);
  EXPECT_EQ(GetConfigChangeStatus(), 1);
}

TEST_F(PollingLoop, TheFirstTurnAloneAnnouncesNothing) {
  g_port_result = -2;
  EXPECT_EQ(run(10), "");
  EXPECT_EQ(g_polls.size(), 1u);
  EXPECT_EQ(GetConfigChangeStatus(), 0);
}

TEST_F(PollingLoop, TheAnnouncementCarriesATwelveHourClock) {
  // Uses up the silent first turn while the port result is still 0, so that the second run may
  // announce from its first poll.
  run(1);
  g_port_result = -2;
  // Past the first turn, the loop's first poll announces at once: 1700000000
  // is 22:13:20 UTC, shown as 10 o'clock.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::string printed = run(40);
  EXPECT_THAT(printed, HasSubstr("\nTue Nov 14 10:13:20 2023: Change detected"));
  unsetenv("TZ");
  tzset();
}

TEST_F(PollingLoop, TwoRefreshRequestsGiveOneRebuildTurn) {
  forceSingleRefresh();
  forceSingleRefresh();
  // The request is a flag, not a counter: two calls leave it at 1.
  EXPECT_EQ(getRebuildDBRequest(), 1);
  DebugLog log(testing::TempDir() + "/poller_messages.log");
  run(20);
  EXPECT_EQ(count_of(log.take(), "pollingEvents: Forcing rebuild device database..."), 1);
  // The rebuild turn is the poll: no event turn follows within the interval.
  EXPECT_TRUE(g_polls.empty());
  EXPECT_EQ(getRebuildDBRequest(), 0);
  // g_port_result is 0 here, so the change status comes from the rebuild itself, and it is set
  // although this is the first turn.
  EXPECT_EQ(GetConfigChangeStatus(), 1);
}

TEST_F(PollingLoop, TargetsAreBeaconedOnlyWhenTheLastPollIsMoreThanFiveSecondsOld) {
  run(9);
  // The last poll is at 0. At 1 to 5 seconds it is not yet more than five seconds old, so beacons
  // resume at 6, and the sleep that reaches 9 ends the loop.
  EXPECT_EQ(g_beacons, (std::vector<std::int64_t>{0, 6, 7, 8}));
}

TEST_F(PollingLoop, SkippingEventsLeavesThemQueued) {
  CoreSetSkipAen(1);
  zvengine::PollerCalls c = zvengine::poller_calls();
  c.get_aen = [](std::int32_t, ASYNCEVENT*, std::uint32_t, std::uint32_t*) -> SDMGT_STATUS {
    ADD_FAILURE() << "events read while skipped";
    return SDMGT_NONE;
  };
  zvengine::set_poller_calls(&c);
  DebugLog log(testing::TempDir() + "/poller_skip.log");
  run(2);
  // The skip setting is global and no fixture resets it, so it has to be switched off here or
  // later tests would skip their events too.
  CoreSetSkipAen(0);
  EXPECT_THAT(log.take(), HasSubstr("pollingEvents: Skipping AEN"));
  // Skipping events does not hold back the rest of the turn: the port state check still ran once.
  EXPECT_EQ(g_polls.size(), 1u);
}

// ---- the thread launcher

std::vector<std::string> g_commands;
// Joins the arguments with single spaces and reports success, so the test can compare whole
// command lines and nothing is executed.
int record_command(const std::vector<std::string>& argv, std::string*) {
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  g_commands.push_back(line);
  return 0;
}

class Launcher : public PollingLoop {
 protected:
  void SetUp() override {
    PollingLoop::SetUp();
    g_commands.clear();
    previous_ = zv::set_command_runner(record_command);
  }
  void TearDown() override {
    zv::set_command_runner(previous_);
    PollingLoop::TearDown();
  }
  zv::CommandRunner previous_ = nullptr;
};

TEST_F(Launcher, ReturnsOnceTheLoopRunsAndTheLoopEndsWithThePollingSwitch) {
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  zvengine::PollerCalls c = zvengine::poller_calls();
  // The loop runs here without run(), so g_clock does not point at a live clock. The fixture's
  // recording calls would follow it from the new thread, so both are replaced.
  c.target_beacon = [] { return 0; };
  c.port_state_change = [] { return 0; };
  zvengine::set_poller_calls(&c);
  g_bContinuePolling = 1;
  EXPECT_EQ(CreateGetAenThread(), 0);
  OSSStopCorePollingLoop();
  // The switch must be off before the join, or the loop would not end. Joining here also ensures
  // the thread is finished before the local clock it uses goes away.
  EXPECT_EQ(pthread_join(g_coreLoopThreadHandle, nullptr), 0);
  // The terminal stand-in cannot restore, so the fallback ran without a shell.
  EXPECT_EQ(g_commands, std::vector<std::string>{"stty icanon echo"});
}

TEST_F(Launcher, AStartSignalledBeforeTheWaitIsNotLost) {
  zvengine::PollerCalls c = zvengine::poller_calls();
  c.create_thread = [](pthread_t*, void* (*)(void*), void*) {
    // The signal is sent from inside the create call, before the launcher can begin to wait. The
    // launcher must therefore remember a start that has already happened; waiting only for a new
    // signal would block, as no thread exists to send one.
    zvengine::signal_loop_started();
    return 0;
  };
  zvengine::set_poller_calls(&c);
  EXPECT_EQ(CreateGetAenThread(), 0);
}

TEST_F(Launcher, AThreadThatCannotBeCreatedReturnsAtOnce) {
  struct Case {
    int error;
    const char* text;
  } const cases[] = {{11, "(insufficient resources)"}, {22, "(invalid arguments)"}, {1, "(unknown error)"}};
  for (const Case& k : cases) {
    // Static so that the lambda can read it without a capture; it is assigned anew for each case.
    static int error;
    error = k.error;
    zvengine::PollerCalls c = zvengine::poller_calls();
    c.create_thread = [](pthread_t*, void* (*)(void*), void*) { return error; };
    zvengine::set_poller_calls(&c);
    DebugLog log(testing::TempDir() + "/poller_launch.log");
    // The launcher returns 0 even when creation fails, so the return value does not tell a caller
    // whether the loop is running; the failure shows only in the log. No start signal comes in
    // this case, so returning at all proves that the wait was left out.
    EXPECT_EQ(CreateGetAenThread(), 0);
    EXPECT_THAT(log.take(), HasSubstr("CreateGetAenThread: pthread_create failed (" + std::to_string(k.error) +
                                      ") " + k.text));
  }
}

}  // namespace
