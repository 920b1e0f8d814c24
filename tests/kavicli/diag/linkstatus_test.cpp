// Link status of a simulated port and its targets: the entries of one
// sample, the run's reference copies and the modes the monitor's keys set,
// the monitor's runs and CSV log, and the firmware counter reset.
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "diag/monitor/linkstatus.h"
#include "diag_hosts.h"
#include "zv/clock.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;

// The vector borrows the nodes of the list, so its pointers die with FreeLinkStatusResultList. A
// null list gives an empty vector, which lets a size check stand in for a null check.
std::vector<const LinkStatusEntry*> entries(const LinkStatusEntry* list) {
  std::vector<const LinkStatusEntry*> out;
  for (; list != nullptr; list = list->pNext) out.push_back(list);
  return out;
}

// A final newline adds no empty line, because getline reports the end of the stream instead. The
// CSV test relies on this when it compares the exact number of lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Link failure counts of the second target entry of each sample the monitor
// printed.
std::vector<unsigned> target_failures(const std::string& out) {
  std::vector<unsigned> counts;
  const std::vector<std::string> lines = lines_of(out);
  // The bound keeps the row two below the ruler inside the vector, so a sample cut off before that
  // row is passed over rather than read out of range.
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i].rfind("----------------------- --------", 0) != 0) continue;
    unsigned failures = 0;
    char wwpn[32];
    // The width 31 leaves room for the terminator in the 32-byte buffer. Both fields must convert
    // before a count is stored, so the size of the result also serves the tests as the number of
    // complete samples printed.
    if (std::sscanf(lines[i + 2].c_str(), "%31s %u", wwpn, &failures) == 2) counts.push_back(failures);
  }
  return counts;
}

// The monitor keeps its run counter, mode flags and reference copies in globals, so this fixture
// has to bring them back to zero around each test. Its helpers build the port, take one sample
// directly or run the whole monitor while capturing what is printed.
class LinkStatus : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
    zvmonitor::reset_link_stat_table();
  }
  // The reference copies and flags outlive a test body, also one that an ASSERT left early.
  // Without this cleanup the next test would begin in the middle of a run, with counts taken
  // relative to another port's copies.
  void TearDown() override {
    DeleteAllDevicesInLinkStatusList();
    g_iRunCount = g_bResetStat = g_bRefreshCurrent = g_bRefreshTotal = 0;
    zvmonitor::reset_link_stat_table();
    DiagHost::TearDown();
  }
  // Two targets; the first gains two link failures at every query.
  SDMDevice* port(nlohmann::json first = {{"total_link_failures", 1}}, nlohmann::json second = nlohmann::json::object()) {
    PortSpec spec;
    spec.targets = {target(1, 0x010300), target(2, 0x010400)};
    // The port name ties a statistics record to its target. It is copied from the target's own
    // description so that the two cannot drift apart.
    first["wwpn"] = spec.targets[0].json().at("wwpn");
    // The growth is added only when the caller has given none. Since the second target never gets
    // one by default, its counts stay fixed, and any change seen in a run belongs to the first
    // target.
    if (!first.contains("grow")) first["grow"] = {{"total_link_failures", 2}};
    second["wwpn"] = spec.targets[1].json().at("wwpn");
    // The six port counters all differ, so a swapped field shows up: the CSV test expects them in
    // the order 3,4,5,6,7,8.
    spec.stats = {{"total_link_failures", 3},
                  {"total_loss_of_sync", 4},
                  {"total_loss_of_signals", 5},
                  {"invalid_crc_count", 6},
                  {"primitive_seq_protocol_error_count", 7},
                  {"invalid_transmission_word_count", 8},
                  {"remote", {first, second}}};
    return build(spec);
  }
  // Takes one sample without the monitor's loop, so g_iRunCount and the mode flags act exactly as
  // the test has set them. The caller owns the list and frees it with FreeLinkStatusResultList.
  LinkStatusEntry* sample(SDMDevice* d, bool fcoe = false) {
    Capture quiet;
    return fcoe ? GetFCoELinkStatus(d) : GetLinkStatus(d);
  }
  // Runs the whole monitor and leaves its return code in rc_ and the elapsed time in seconds_. The
  // time is the difference of two readings of the fixture's clock in whole seconds, so several
  // runs in one test are each measured on their own.
  std::string run(SDMDevice* d) {
    const std::uint64_t start = clock_.monotonic_ms();
    Capture out;
    rc_ = StartGetLinkStatus(d);
    seconds_ = (clock_.monotonic_ms() - start) / 1000;
    return out.take();
  }
  // Counts the driver calls that fetch statistics, one for the port and one for each target that
  // is queried. The tests inject their faults on this same number.
  static std::uint64_t reads() { return zvsim::Faults::calls(zvsim::Channel::fc, 37); }
  int rc_ = -1;
  std::uint64_t seconds_ = 0;
};

TEST_F(LinkStatus, PortWithoutTargetsIsOneEntry) {
  PortSpec spec;
  spec.stats = {{"total_link_failures", 3}, {"total_loss_of_sync", 4}, {"invalid_transmission_word_count", 8}};
  SDMDevice* d = build(spec);
  ASSERT_NE(d, nullptr);
  LinkStatusEntry* list = sample(d);
  ASSERT_EQ(entries(list).size(), 1u);
  EXPECT_STREQ(list->acDevType, "Port");
  EXPECT_STREQ(list->acLinkStatusMessage, "Unknown");
  EXPECT_EQ(list->iLoopID, 128);
  EXPECT_EQ(list->iStatusCode, 0);
  EXPECT_EQ(list->LinkFailureCount, 3u);
  EXPECT_EQ(list->LossOfSyncCount, 4u);
  EXPECT_EQ(list->InvalidTransmissionWordCount, 8u);
  EXPECT_EQ(std::memcmp(list->acPortWWN, d->DevicePortProperty.WWN, 8), 0);
  // g_iRunCount is still 0 here. With it set to 1, as in the absent target test, the same call
  // leaves one copy for each entry.
  EXPECT_EQ(g_pLinkStatusList, nullptr) << "no copies outside a run";
  FreeLinkStatusResultList(list);
}

TEST_F(LinkStatus, TargetsInTheOrderOfThePort) {
  SDMDevice* d = port({{"total_link_failures", 1}}, {{"primitive_seq_protocol_error_count", 9},
                                                            {"invalid_transmission_word_count", 4}});
  ASSERT_NE(d, nullptr);
  LinkStatusEntry* list = sample(d);
  const auto e = entries(list);
  ASSERT_EQ(e.size(), 3u);
  // A nonzero link failure count is enough for -12. The first target starts at 1 and only grows,
  // so it is in error however many queries came before.
  EXPECT_EQ(e[1]->iLinkStatus, -12);
  EXPECT_STREQ(e[1]->acLinkStatusMessage, "Error ");
  EXPECT_EQ(e[1]->iStatusCode, -1);
  EXPECT_THAT(e[1]->acStatusDetail, HasSubstr("LnkFailure: "));
  // Only the protocol and transmission word counts: a clean link.
  EXPECT_EQ(e[2]->iLinkStatus, 0);
  EXPECT_STREQ(e[2]->acLinkStatusMessage, "Success");
  EXPECT_EQ(e[2]->iStatusCode, 0);
  EXPECT_EQ(e[2]->PrimitiveSeqProtocolErrorCount, 9u);
  EXPECT_STREQ(e[2]->acDevType, "Disk");
  // The middle byte of 0x010400 is 0x04, which identifies the second target and so proves the
  // order of the entries.
  EXPECT_EQ(e[2]->acPortID[1], 0x04);
  FreeLinkStatusResultList(list);
}

TEST_F(LinkStatus, UnreadablePortStatistics) {
  struct Case {
    bool fcoe;
    std::uint32_t sync, signal, symbol;
  };
  // A failed read does not leave all counters at zero. The plain collection sets loss of sync and
  // loss of signal to 1, while the FCoE one sets loss of sync and the protocol error count, which
  // the symbol column is compared with.
  const Case cases[] = {{false, 1, 1, 0}, {true, 1, 0, 1}};
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  // With no allowance given, every call fails, those for the targets included. The three entries
  // expected below therefore show that neither kind of failure cuts the list short.
  zvsim::Faults::set(zvsim::Channel::fc, 37, {.status = 11});
  for (const Case& c : cases) {
    LinkStatusEntry* list = sample(d, c.fcoe);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->iLinkStatus, -1);
    EXPECT_STREQ(list->acLinkStatusMessage, "Error: Failed to retrieve adapter statistics!");
    // The failure is carried by iLinkStatus and the message alone; iStatusCode stays 0, so code
    // that looks only at the status code would miss it.
    EXPECT_EQ(list->iStatusCode, 0);
    EXPECT_EQ(list->LossOfSyncCount, c.sync);
    EXPECT_EQ(list->LossOfSignalCount, c.signal);
    EXPECT_EQ(list->PrimitiveSeqProtocolErrorCount, c.symbol);
    EXPECT_EQ(list->LinkFailureCount, 0u);
    EXPECT_EQ(entries(list).size(), 3u) << "the targets still have their entries";
    FreeLinkStatusResultList(list);
  }
}

// A run that never read the port's counters did not do its work: it says
// so and ends with 53; one read makes a run that worked.
TEST_F(LinkStatus, ARunThatNeverReadThePortFails) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDataForLinkStatus("AP", "2");
  zvsim::Faults::set(zvsim::Channel::fc, 37, {.status = 11});
  const std::string out = run(d);
  EXPECT_EQ(rc_, 53);
  EXPECT_THAT(out, HasSubstr("Unable to read the link status of HBA instance " + std::to_string(d->DeviceNumber)));
  // One call is let through before the failures begin, and the port is read first, so its counters
  // arrive once. The run above has already used this channel, so the allowance must count from
  // this set() call.
  zvsim::Faults::set(zvsim::Channel::fc, 37, {.status = 11, .after = 1});
  run(d);
  EXPECT_EQ(rc_, 0);
}

TEST_F(LinkStatus, FailedTargetQueries) {
  struct Case {
    std::uint32_t driverStatus;
    bool fcoe;
    const char* message;
    const char* detail;
    std::uint32_t failures;
  };
  // The two collections differ for the same driver status: FCoE counts the failed query as one
  // link failure and leaves the driver's text out of the detail, while the plain one keeps the
  // count at 0. Status 6 takes the general message instead of the removal one.
  const Case cases[] = {
      {11, false, "Device has been removed", "Device has been removed (0x2000006f) (Firmware mailbox failed)", 0},
      {11, true, "Device has been removed", "Device has been removed (0x2000006f)", 1},
      {6, false, "Get link stats failed", "Unable to query target for link status (0x", 0},
  };
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  for (const Case& c : cases) {
    // The port's own read answers; the targets' fail.
    zvsim::Faults::set(zvsim::Channel::fc, 37, {.status = c.driverStatus, .after = 1});
    LinkStatusEntry* list = sample(d, c.fcoe);
    const auto e = entries(list);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->iLinkStatus, 0);
    for (int i : {1, 2}) {
      EXPECT_EQ(e[i]->iLinkStatus, -11);
      EXPECT_EQ(e[i]->iStatusCode, -1);
      EXPECT_STREQ(e[i]->acLinkStatusMessage, c.message);
      EXPECT_THAT(e[i]->acStatusDetail, HasSubstr(c.detail));
      EXPECT_EQ(e[i]->LinkFailureCount, c.failures);
    }
    FreeLinkStatusResultList(list);
  }
}

TEST_F(LinkStatus, AbsentTargetIsNotQueriedYetKeepsACopy) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  // Clearing bit 0x0002 is what makes the target count as absent. The entry stays in the list,
  // unlike in the last test of this group, where clearing a bit of TargetFlags drops the target
  // altogether.
  d->TargetList.firstTarget->TargetAgentFlags &= static_cast<std::uint16_t>(~0x0002);
  // A run count of 1 marks the first sample of a run, the one that stores the reference copies.
  g_iRunCount = 1;
  LinkStatusEntry* list = sample(d);
  const auto e = entries(list);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_STREQ(e[1]->acDevType, "Device");
  EXPECT_EQ(e[1]->iLinkStatus, -16);
  EXPECT_EQ(e[1]->iStatusCode, 50);
  EXPECT_STREQ(e[1]->acLinkStatusMessage, "Unknown/Device not present");
  EXPECT_THAT(e[1]->acStatusDetail, HasSubstr("not present. Skipping..."));
  EXPECT_EQ(e[1]->LinkFailureCount, 0u);
  EXPECT_EQ(reads(), 2u) << "the port and the present target";
  // The lookup matches a sample's entry to its stored copy. The copy belongs to the global list,
  // so it is not freed here; TearDown deletes it.
  const LinkStatusEntry* copy = FindDeviceInLinkStatusList(e[1]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->LinkFailureCount, 0u);
  EXPECT_EQ(entries(g_pLinkStatusList).size(), 3u);
  // The port's copy holds the port type in iLoopID, whereas the port's entry in a sample showed
  // 128 in the first test. The two fields must not be compared.
  EXPECT_EQ(g_pLinkStatusList->iLoopID, d->DevicePortProperty.PortType);
  FreeLinkStatusResultList(list);
}

TEST_F(LinkStatus, AReferenceAboveTheReadingShowsTheReading) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  g_iRunCount = 1;
  FreeLinkStatusResultList(sample(d));
  // The probe serves twice: as the key that finds the stored copy, and as a plain reading to
  // measure from, because reset mode is still off when it is taken.
  LinkStatusEntry* probe = sample(d);
  LinkStatusEntry* reference = FindDeviceInLinkStatusList(entries(probe)[1]);
  ASSERT_NE(reference, nullptr);
  // No real reading comes near this value, so subtracting the copy would fall below zero. The
  // expected result is the plain reading, which is two above the probe because one more query has
  // passed.
  reference->LinkFailureCount = 1000000;
  g_iRunCount = 2;
  g_bResetStat = 1;
  LinkStatusEntry* list = sample(d);
  EXPECT_EQ(entries(list)[1]->LinkFailureCount, entries(probe)[1]->LinkFailureCount + 2);
  FreeLinkStatusResultList(probe);
  FreeLinkStatusResultList(list);
}

TEST_F(LinkStatus, ModeKeysSwitchTheTargetsCounts) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDataForLinkStatus("AP", "6");
  // 't' after the first sample, 'r' after the second, 'c' after the fourth.
  scripted_keys() = {'t', 'r', -1, 'c', -1, -1};
  // Call the second sample's reading b. The later ones are b+2, b+4, b+6 and b+8. The copy
  // refreshed by 't' holds b, so the three samples in reset mode show 2, 4 and 6, and the sixth
  // returns to the plain b+8.
  const std::vector<unsigned> f = target_failures(run(d));
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[2], 2u) << "since the total refresh's copy";
  EXPECT_EQ(f[3], 4u) << "reset mode lasts";
  EXPECT_EQ(f[4], 6u) << "one current sample";
  EXPECT_EQ(f[5], f[1] + 8) << "then as read";
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 61), 3u);
  EXPECT_EQ(g_pLinkStatusList, nullptr);
  EXPECT_EQ(g_bResetStat, 0);
  // The counter ends one past the last sample: six samples leave 7, just as the worker run's two
  // samples leave 3.
  EXPECT_EQ(g_iRunCount, 7);
}

TEST_F(LinkStatus, RunsAndTheirWaits) {
  struct Case {
    const char* autoPoll;
    std::deque<int> keys;
    std::size_t samples;
    std::uint64_t seconds;
  };
  // A single sample does not wait. Longer runs wait five seconds after every sample, the last
  // included: 2 x 5 = 10. A count of 300 is cut to 256, hence 256 x 5 = 1280. In the unending run
  // only the poll without a key costs a wait; 'x' and 'R' cut theirs short, and the newline ends
  // the run.
  const Case cases[] = {
      {"1", {}, 1, 0},
      {"2", {}, 2, 10},
      {"300", {}, 256, 1280},
      {"0", {-1, 'x', 'R', '\n'}, 4, 5},
      {"5", {'\n'}, 1, 0},
  };
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  for (const Case& c : cases) {
    commands_run().clear();
    AddUserDataForLinkStatus("ap", c.autoPoll);
    scripted_keys() = c.keys;
    const std::string out = run(d);
    EXPECT_EQ(rc_, 0);
    EXPECT_EQ(target_failures(out).size(), c.samples) << c.autoPoll;
    EXPECT_EQ(seconds_, c.seconds) << c.autoPoll;
    // The terminal goes back to line mode once, whether the count or a key ended the run.
    EXPECT_EQ(line_mode_restores(), 1);
    EXPECT_EQ(g_bStopLinkStatus, 0);
  }
}

// Standard input replaced for one run, as a script or a service starts the
// command: the monitor reads its keys from the command line.
class StandardInput {
 public:
  // Takes over the descriptor: after dup2 standard input holds its own reference, so the passed
  // one is closed and the caller must not use it again. The original input is kept in saved_ for
  // the destructor.
  explicit StandardInput(int fd) : saved_(::dup(STDIN_FILENO)) {
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    // A null source takes the scripted keys away, so that the monitor really reads the replaced
    // standard input.
    zvdiag::set_key_source(nullptr);
  }
  ~StandardInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    const zvdiag::KeySource scripted = scripted_key_source();
    zvdiag::set_key_source(&scripted);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

 private:
  int saved_;
};

// The write end is closed before anything is written, so a read returns 0 at once instead of
// blocking. The caller owns the returned read end; -1 means that no pipe could be made.
int drained_pipe() {
  int fds[2] = {-1, -1};
  if (::pipe(fds) != 0) return -1;
  ::close(fds[1]);
  return fds[0];
}

TEST_F(LinkStatus, InputThatHasEndedIsNoKeyAndTheRunWaitsItsRate) {
  struct Case {
    const char* what;
    int (*open)();
  } cases[] = {
      {"/dev/null", [] { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }},
      {"a pipe whose writer has gone", drained_pipe},
      {"a descriptor that cannot be read", [] { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }},
  };
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  // Set once for all three cases. Each run still takes three samples, so these settings must
  // outlast a run.
  AddUserDataForLinkStatus("AP", "3");
  AddUserDataForLinkStatus("SR", "30");
  for (const Case& c : cases) {
    const int fd = c.open();
    ASSERT_GE(fd, 0) << c.what;
    std::string out;
    {
      // The inner scope puts the original input and the scripted keys back before the checks and
      // before the next case opens its descriptor.
      StandardInput input(fd);
      out = run(d);
    }
    EXPECT_EQ(target_failures(out).size(), 3u) << c.what;
    // Three waits of 30 seconds. Were the end of input or a read error taken for a key, the waits
    // would be cut short and the time would fall below 90.
    EXPECT_EQ(seconds_, 90u) << c.what;
  }
}

// A virtual clock that types the abort key into the file standard input
// reads once it has waited 90 seconds (three waits of a 30-second rate,
// however each is cut into sleeps). A loop that never waits gets the key
// after many readings of the clock instead, so it cannot spin for ever.
class TypingClock final : public zv::Clock {
 public:
  explicit TypingClock(std::string file) : file_(std::move(file)) {}
  // The comma operator counts the reading first and then returns the inner clock's value, so each
  // of the three ways to ask the time moves the loop guard forward.
  std::uint64_t monotonic_ms() override { return read(), inner_.monotonic_ms(); }
  std::int64_t wall_seconds() override { return read(), inner_.wall_seconds(); }
  std::int64_t wall_ms() override { return read(), inner_.wall_ms(); }
  void sleep_ms(std::uint64_t ms) override {
    inner_.sleep_ms(ms);
    // The first test stops the sum once the limit is reached, so waiting types the key a single
    // time. With 30-second waits the sum goes 30000, 60000, 90000, and the third one types.
    if (waited_ < kTyped && (waited_ += ms) >= kTyped) type();
  }

 private:
  void read() {
    // Equality rather than a lower bound makes this fire on one reading only.
    if (++reads_ == 2000) type();
  }
  void type() {
    // The file must already exist, since O_CREAT is not given. The monitor's descriptor was opened
    // separately and has its own offset, so the appended byte is the next one it reads.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 || ::write(fd, "\n", 1) != 1) ADD_FAILURE() << "no key typed";
    if (fd >= 0) ::close(fd);
  }
  zv::VirtualClock inner_;
  std::string file_;
  static constexpr std::uint64_t kTyped = 90000;
  std::uint64_t waited_ = 0;
  int reads_ = 0;
};

TEST_F(LinkStatus, AnUnendingRunAtTheEndOfItsInputWaitsForARealKey) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDataForLinkStatus("AP", "0");
  AddUserDataForLinkStatus("SR", "30");
  const std::string typed = dir_.file("typed");
  // The file starts empty, so the monitor meets the end of its input at once and has to notice the
  // byte that is appended later.
  zvtest::write_file(typed, "");
  TypingClock clock(typed);
  zv::set_clock(&clock);
  std::string out;
  {
    StandardInput input(::open(typed.c_str(), O_RDONLY | O_CLOEXEC));
    Capture captured;
    rc_ = StartGetLinkStatus(d);
    out = captured.take();
  }
  // Read while the typing clock is still installed; after the next line the same call would answer
  // from the fixture's clock.
  const std::uint64_t seconds = zv::monotonic_ms() / 1000;
  // The typing clock is a local object, so it must be replaced before the test returns. That is
  // why no ASSERT, which returns on failure, stands between installing it and this line.
  zv::set_clock(&clock_);
  EXPECT_EQ(rc_, 0);
  // Three samples each followed by its wait, then the one the key ends.
  EXPECT_EQ(target_failures(out).size(), 4u);
  EXPECT_EQ(seconds, 90u);
}

TEST_F(LinkStatus, WorkerRunEndsWithItsTotalListEmpty) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  AddUserDataForLinkStatus("AP", "2");
  Capture out;
  CreateThreadForLinkStatus(d);
  // The output is taken as soon as the call returns, so the test relies on the worker having
  // finished by then.
  EXPECT_EQ(target_failures(out.take()).size(), 2u);
  EXPECT_EQ(g_pLinkStatusList, nullptr);
  EXPECT_EQ(g_iRunCount, 3);
}

TEST_F(LinkStatus, CollectionFollowsTheChipAndFirmware) {
  struct Case {
    std::uint16_t device;
    const char* firmware;
    const char* collection;
    int status;
  };
  // Chip 0x8001 follows the firmware: 5.1.0 gives the plain collection, 5.2.0 the FCoE one, and an
  // empty version the plain one with status 1. The other two chips ignore the version, even an
  // empty one or 9.9.9.
  const Case cases[] = {
      {0x8001, "5.1.0", "link", 0},
      {0x8001, "5.2.0", "fcoelink", 0},
      {0x8001, "", "link", 1},
      {0x8021, "", "fcoelink", 0},
      {0x2532, "9.9.9", "link", 0},
  };
  zvdiag::Services s = zvdiag::services();
  s.fcoe_link_stats_support = [](const char* v) {
    int major = 0, minor = 0;
    // Both numbers must be read, so an empty version gives 0. For "5.1.0" major is 5 and minor 1,
    // which is too low; "5.2.0" passes.
    return std::sscanf(v, "%d.%d", &major, &minor) == 2 && (major > 5 || (major == 5 && minor >= 2)) ? 1 : 0;
  };
  zvdiag::set_services(&s);
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  for (const Case& c : cases) {
    // The choice reads the port record's chip alone.
    d->DeviceChipProperty.DeviceID = c.device;
    // The memcpy below copies no terminator. Clearing the whole field supplies it and also removes
    // what a longer version from the previous case would leave behind.
    std::memset(d->DeviceNodeProperty.FirmwareVersion, 0, sizeof d->DeviceNodeProperty.FirmwareVersion);
    std::memcpy(d->DeviceNodeProperty.FirmwareVersion, c.firmware, std::strlen(c.firmware));
    xml_emitted().clear();
    bXmlOutPut = 1;
    AddUserDataForLinkStatus("AP", "1");
    run(d);
    // Switched off before the first ASSERT, which could otherwise leave the test with XML output
    // still on.
    bXmlOutPut = 0;
    ASSERT_GE(xml_emitted().size(), 3u);
    EXPECT_EQ(xml_emitted()[2].what, c.collection) << std::hex << c.device << " " << c.firmware;
    EXPECT_EQ(xml_emitted().back().what, "status");
    EXPECT_EQ(xml_emitted().back().status, c.status) << std::hex << c.device << " " << c.firmware;
  }
}

TEST_F(LinkStatus, LogFileHoldsTheHostBlockAndASampleBlockPerSample) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  const std::string base = dir_.file("links");
  AddUserDataForLinkStatus("AP", "3");
  AddUserDataForLinkStatus("LF", base.c_str());
  run(d);
  EXPECT_EQ(rc_, 0);
  const std::vector<std::string> lines = lines_of(zvtest::read_file(base + ".csv"));
  std::size_t first = 0;
  while (first < lines.size() && lines[first].rfind("Date Time,", 0) != 0) ++first;
  ASSERT_GT(first, 0u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("Host Name,"));
  // Each sample takes four lines: the heading, the port and its two targets. Three samples make 12
  // lines after the host block.
  ASSERT_EQ(lines.size(), first + 3 * 4);
  for (std::size_t i = first; i < lines.size(); i += 4) {
    EXPECT_EQ(lines[i],
              "Date Time,fc-WWPN,fc-Link Failure Counts,fc-Loss of Sync,fc-Loss of Signal,fc-Invalid "
              "CRC,fc-PrimSeqProtocol Error,fc-Invalid Trans Word,");
    EXPECT_THAT(lines[i + 1], ::testing::MatchesRegex(".* [AP]M,21-00-02-5A-1E-70-00-00,3,4,5,6,7,8"));
    // The second target is the row to check, since its counts never move. The first target's row
    // just above changes with every sample.
    EXPECT_THAT(lines[i + 3], ::testing::EndsWith(",21-00-02-5A-1E-71-00-02,0,0,0,0,0,0"));
  }
}

TEST_F(LinkStatus, FirmwareCounterReset) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  {
    Capture out;
    EXPECT_EQ(ResetLinkStatusCounters(d), 0);
    EXPECT_THAT(out.take(), HasSubstr("have been reset successfully"));
  }
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 63), 1u);
  zvsim::Faults::set(zvsim::Channel::fc, 63, {.status = 11});
  // The inner call reports the driver's failure as 55, while ResetLinkStatusCounters below turns
  // the same failure into 51 and prints the message.
  EXPECT_EQ(ResetFwPrivStatsCounters(d, 4), 55);
  {
    Capture out;
    EXPECT_EQ(ResetLinkStatusCounters(d), 51);
    EXPECT_THAT(out.take(), HasSubstr("Unable to reset fw counters of this HBA (Instance " +
                                      std::to_string(d->DeviceNumber) + " - "));
  }
  EXPECT_EQ(ResetFwPrivStatsCounters(nullptr, 1), 8);
  Capture quiet;
  EXPECT_EQ(ResetLinkStatusCounters(nullptr), 8);
}

TEST_F(LinkStatus, NoPort) {
  LinkStatusEntry* list = nullptr;
  {
    Capture out;
    list = GetLinkStatus(nullptr);
    EXPECT_THAT(out.take(), HasSubstr("No compatible HBA(s) found in current system !"));
  }
  // Even without a port the result is a list of one entry that carries the error, so the caller
  // still has something to free.
  ASSERT_EQ(entries(list).size(), 1u);
  EXPECT_EQ(list->iStatusCode, 8);
  EXPECT_STREQ(list->acStatusDetail, "No compatible HBA(s) found in current system !");
  FreeLinkStatusResultList(list);
  const std::string out = run(nullptr);
  EXPECT_EQ(rc_, 8);
  EXPECT_THAT(out, HasSubstr("Unable to locate the specified HBA!"));
}

TEST_F(LinkStatus, CurrentResetListCarriesNoCounters) {
  SDMDevice* d = port();
  ASSERT_NE(d, nullptr);
  // Clearing this bit removes the target from the list, which leaves the port and the second
  // target: two entries instead of three.
  d->TargetList.firstTarget->TargetFlags &= ~0x1u;
  LinkStatusEntry* list = ResetCurrentLinkStatus(d);
  const auto e = entries(list);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_STREQ(e[1]->acDevType, "Disk");
  EXPECT_EQ(e[1]->LinkFailureCount, 0u);
  EXPECT_EQ(e[1]->acPortWWN[7], 0x02);
  FreeLinkStatusResultList(list);
}

}  // namespace
