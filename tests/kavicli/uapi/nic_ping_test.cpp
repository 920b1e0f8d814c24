// The NIC ping test to 127.0.0.1 from "lo" (skipped where raw sockets are
// refused), in a network namespace where nothing answers, its refusals and
// its time arithmetic. The host identity names the real kernel, so the
// device option is the ordinary one. Host names are served in the process:
// the host's lookup may wait for a name server and sends the name out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tempdir.h"
#include "uapi/exports/nic_exports.h"
#include "uapi/ping/nic_ping.h"
#include "uapi/ping/ping_engine.h"
#include "zv/host.h"

namespace {

bool raw_sockets() {
  const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// "ping-target.test" is the loopback address; every other name, the
// reserved ".invalid" ones among them, does not resolve. The served list is
// made from the numeric address, which asks no name server.
struct LocalNames {
  static inline std::vector<std::string> asked;

  LocalNames() : previous_(icmp::ping_set_lookup(&lookup)) {
    asked.clear();
    canonical.clear();
  }
  ~LocalNames() {
    icmp::ping_set_lookup(previous_);
    canonical.clear();
  }
  LocalNames(const LocalNames&) = delete;
  LocalNames& operator=(const LocalNames&) = delete;

  static int lookup(const char* node, const addrinfo* hints, addrinfo** res) {
    asked.emplace_back(node);
    const std::string name = node;
    const char* address = name == "ping-target.test" ? "127.0.0.1" : nullptr;
    if (address == nullptr) {
      // A numeric address stays numeric, as with the host's lookup.
      unsigned char any[sizeof(in6_addr)];
      if (inet_pton(AF_INET, node, any) != 1 && inet_pton(AF_INET6, node, any) != 1) return EAI_NONAME;
      address = node;
    }
    addrinfo numeric = hints != nullptr ? *hints : addrinfo{};
    numeric.ai_flags |= AI_NUMERICHOST;
    const int rc = getaddrinfo(address, nullptr, &numeric, res);
    // A resolver's canonical name, as long as the test asks.
    if (rc == 0 && !canonical.empty() && (*res)->ai_canonname != nullptr) {
      std::free((*res)->ai_canonname);
      (*res)->ai_canonname = strdup(canonical.c_str());
    }
    return rc;
  }
  static inline std::string canonical;

 private:
  icmp::PingLookup previous_;
};

class NicPing : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZV_SIM_STATE", dir_.path().c_str(), 1);
    // The test's engine waits its default second for replies: scaled to a
    // fifth, which an emulated process on loopback still meets.
    const char* scale = std::getenv("ZV_SLEEP_SCALE");
    if (scale != nullptr) scale_ = scale;
    setenv("ZV_SLEEP_SCALE", "0.2", 1);
    struct utsname u{};
    uname(&u);
    std::ofstream(zv::host_identity_path()) << "sysname=" << u.sysname << "\n";
  }
  void TearDown() override {
    unsetenv("ZV_SIM_STATE");
    setenv("ZV_SLEEP_SCALE", scale_.c_str(), 1);
  }

  ZUAPI_NicPingTestParams params(std::int32_t count) {
    ZUAPI_NicPingTestParams p{};
    p.Device = device_;
    p.AddressFamily = 4;
    p.Count = count;
    p.Interval = 1;
    std::strcpy(p.Host, "127.0.0.1");
    p.TTL = 64;
    p.Statistics = &stats_;
    return p;
  }

  LocalNames names_;
  zvtest::TempDir dir_{"nicping"};
  std::string scale_ = "0.001";
  char device_[3] = "lo";
  ZUAPI_NicPingStatistics stats_{};
};

int entries(const ZUAPI_NicPingResult* r) {
  int n = 0;
  for (; r != nullptr; r = r->Next) ++n;
  return n;
}

TEST_F(NicPing, ThreeCyclesToLoopback) {
  if (!raw_sockets()) GTEST_SKIP() << "raw sockets are refused here";
  // The reply is there at once, but the engine's wait runs from its send: a
  // pause of this process longer than the fifth of a second the fixture's
  // scale leaves counted as a lost reply. The engine's whole second does not.
  setenv("ZV_SLEEP_SCALE", "1", 1);
  ZUAPI_NicPingResult* list = nic::Nic_PingTest(params(3));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(entries(list), 3);
  int seq = 1;
  for (const ZUAPI_NicPingResult* r = list; r != nullptr; r = r->Next, ++seq) {
    const std::string text = r->Text;
    EXPECT_NE(text.find("bytes from 127.0.0.1 (127.0.0.1): icmp_seq=" + std::to_string(seq) + " ttl=64 time="),
              std::string::npos)
        << text;
    EXPECT_EQ(r->ReplyTTL, 64);
    EXPECT_GT(r->DataSize, 0u);
    EXPECT_EQ(r->BytesReceived, r->DataSize);
  }
  EXPECT_EQ(stats_.Sent, 3);
  EXPECT_EQ(stats_.Received, 3);
  EXPECT_EQ(stats_.LossPercent, 0.0f);
  EXPECT_LE(stats_.MinMs, stats_.AvgMs);
  EXPECT_LE(stats_.AvgMs, stats_.MaxMs);
  EXPECT_FALSE(std::isnan(stats_.SdevMs));
  nic::Nic_FreeNicPingTestResultList(list);

  // One reply: the deviation is 0, not 0 / 0.
  stats_ = ZUAPI_NicPingStatistics{};
  list = nic::Nic_PingTest(params(1));
  ASSERT_EQ(entries(list), 1);
  EXPECT_EQ(stats_.SdevMs, 0.0f);
  EXPECT_EQ(stats_.AvgMs, stats_.MinMs);
  nic::Nic_FreeNicPingTestResultList(list);
}

TEST_F(NicPing, NamedHostThroughTheLookup) {
  if (!raw_sockets()) GTEST_SKIP() << "raw sockets are refused here";
  setenv("ZV_SLEEP_SCALE", "1", 1);  // as above: a paused process keeps its reply
  ZUAPI_NicPingTestParams p = params(1);
  std::strcpy(p.Host, "ping-target.test");
  ZUAPI_NicPingResult* list = nic::Nic_PingTest(p);
  ASSERT_EQ(entries(list), 1);
  EXPECT_NE(std::string(list->Text).find("(127.0.0.1): icmp_seq=1 ttl=64"), std::string::npos) << list->Text;
  EXPECT_EQ(stats_.Received, 1);
  EXPECT_EQ(LocalNames::asked, std::vector<std::string>{"ping-target.test"});
  nic::Nic_FreeNicPingTestResultList(list);
}

// A reply line fills a field of 256 characters. A canonical name that
// leaves the measurement no room is left out of it, and the line always ends
// inside the field, so a caller that prints it reads no further.
TEST_F(NicPing, LongCanonicalNameLeavesTheReplyLineTerminated) {
  if (!raw_sockets()) GTEST_SKIP() << "raw sockets are refused here";
  setenv("ZV_SLEEP_SCALE", "1", 1);  // as above: a paused process keeps its reply
  const struct {
    std::size_t length;
    bool named;
  } rows[] = {{150, true}, {230, false}, {400, false}, {1024, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.length);
    LocalNames::canonical = std::string(r.length - 5, 'h') + ".test";
    ZUAPI_NicPingTestParams p = params(1);
    std::strcpy(p.Host, "ping-target.test");
    ZUAPI_NicPingResult* list = nic::Nic_PingTest(p);
    ASSERT_EQ(entries(list), 1);
    const std::size_t n = strnlen(list->Text, sizeof list->Text);
    ASSERT_LT(n, sizeof list->Text) << "no terminator inside the field";
    const std::string text(list->Text, n);
    EXPECT_NE(text.find(r.named ? "(127.0.0.1): icmp_seq=1 ttl=64 time=" : "bytes from 127.0.0.1: icmp_seq=1 ttl=64 time="),
              std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '\n') << text;
    EXPECT_EQ(text.find(LocalNames::canonical) != std::string::npos, r.named) << text;
    nic::Nic_FreeNicPingTestResultList(list);
  }
}

TEST_F(NicPing, NothingAnswersInAnEmptyNamespace) {
  if (!raw_sockets()) GTEST_SKIP() << "raw sockets are refused here";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    stats_.MinMs = 42.0f;
    ZUAPI_NicPingTestParams p = params(2);
    p.Device = nullptr;
    ZUAPI_NicPingResult* list = nic::Nic_PingTest(p);
    bool ok = entries(list) == 2 && stats_.Sent == 2 && stats_.Received == 0 && stats_.LossPercent == 100.0f &&
              stats_.MinMs == 42.0f;
    for (const ZUAPI_NicPingResult* r = list; r != nullptr; r = r->Next)
      ok = ok && std::string(r->Text).find("timeout") != std::string::npos && r->BytesReceived == 0;
    nic::Nic_FreeNicPingTestResultList(list);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(NicPing, RefusedAndEmptyRuns) {
  EXPECT_EQ(nic::Nic_PingTest(params(-1)), nullptr) << "a negative count never ends";
  ZUAPI_NicPingTestParams p = params(1);
  p.Statistics = nullptr;
  EXPECT_EQ(nic::Nic_PingTest(p), nullptr);
  p = params(1);
  std::strcpy(p.Host, "no.such.host.invalid");
  EXPECT_EQ(nic::Nic_PingTest(p), nullptr);
  EXPECT_EQ(LocalNames::asked, std::vector<std::string>{"no.such.host.invalid"}) << "the name went to the lookup";
  if (!raw_sockets()) return;
  stats_.Sent = 5;
  stats_.Received = 5;
  EXPECT_EQ(nic::Nic_PingTest(params(0)), nullptr);
  EXPECT_EQ(stats_.Sent, 0);
  EXPECT_EQ(stats_.Received, 0);
  EXPECT_EQ(stats_.LossPercent, 0.0f);
  nic::Nic_FreeNicPingTestResultList(nullptr);
}

// The interval is unsigned seconds and the engine counts signed ones: an
// interval past the largest it can count is refused before anything is
// asked or sent, never wrapped below zero into no pause at all.
TEST_F(NicPing, IntervalPastTheEnginesSecondsIsRefused) {
  for (const std::uint32_t interval : {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(interval);
    LocalNames::asked.clear();
    ZUAPI_NicPingTestParams p = params(2);
    p.Interval = interval;
    std::strcpy(p.Host, "no.such.host.invalid");
    EXPECT_EQ(ZUAPI_NicPingTest(p), nullptr);
    EXPECT_TRUE(LocalNames::asked.empty()) << "refused before the name was looked up";
    if (raw_sockets()) {
      p = params(2);
      p.Interval = interval;
      EXPECT_EQ(ZUAPI_NicPingTest(p), nullptr) << "refused, not pinged twice without a pause";
    }
  }
}

TEST(NicPingTime, DelayUntilTheNextCycle) {
  struct Case {
    timeval start, now;
    std::uint32_t interval;
    nic::PingTime delay;
  } cases[] = {
      {{10, 0}, {10, 250000}, 1, {0, 750000000}},
      {{10, 900000}, {11, 100000}, 1, {0, 800000000}},
      {{10, 0}, {12, 0}, 1, {0, 0}},  // the cycle took longer: next at once
      {{10, 500000}, {10, 500000}, 2, {2, 0}},
      // The next cycle's start lies past the signed seconds of the clock:
      // the pause is still the interval, not a wrapped sum.
      {{1800000000, 0}, {1800000000, 0}, 0x7FFFFFFF, {0x7FFFFFFF, 0}},
      {{1800000000, 0}, {1800000001, 0}, 400000000, {399999999, 0}},
  };
  for (const Case& c : cases) {
    nic::PingTime d{-1, -1};
    nic::time_calc(&d, nic::PingTime{static_cast<std::int32_t>(c.interval), 0}, c.start, c.now);
    EXPECT_EQ(d.sec, c.delay.sec) << c.start.tv_sec << "." << c.start.tv_usec;
    EXPECT_EQ(d.nsec, c.delay.nsec) << c.start.tv_sec << "." << c.start.tv_usec;
  }
  nic::PingTime t{0, -5};
  nic::time_normalize(&t);
  EXPECT_EQ(t.nsec, 0);
  t = {2, -1};
  nic::time_normalize(&t);
  EXPECT_EQ(t.sec, 1);
  EXPECT_EQ(t.nsec, 999999999);
  t = {1, 2000000001};
  nic::time_normalize(&t);
  EXPECT_EQ(t.sec, 3);
  EXPECT_EQ(t.nsec, 1);
}

}  // namespace
