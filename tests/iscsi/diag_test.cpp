// Loopback, beacon, ping, general statistics and the resets of a port on
// every road: the bytes each request carries and how the answers map.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "roads.h"
#include "sddiag.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

// Copies the four bytes out in host byte order, since a byte vector promises no alignment for a
// direct 32-bit read. Nothing checks the index, so a caller must name a word that lies inside the
// request.
std::uint32_t word(const std::vector<std::uint8_t>& b, std::size_t i) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + 4 * i, 4);
  return v;
}

class Diag : public Roads {};

TEST_F(Diag, LoopbackAnswersAndTheWaitAfterAnInternalTest) {
  struct Case {
    const char* what;
    Road road;
    std::uint32_t asked, completion, detail;
    // Left empty, the driver reports no fault. With a value, the request fails at the driver
    // although the port's answer still arrives, which is how completion 0x4000 can end in
    // SDMGT_FAILED.
    std::optional<std::uint32_t> driver_status;
    SDMGT_STATUS want;
    // The test number expected in word 1 of the request: 5 goes out as 7, while 8 stays 8.
    std::uint32_t sent_test;
    // Test 7 is followed by the wait even when it fails with detail 1 or 4, but not with detail 7,
    // where the driver never ran it. Test 8 goes without the wait.
    bool waits;
  } cases[] = {
      {"any other value runs the internal test", Road::mailbox, 5, 0x4000, 0, {}, 0, 7, true},
      {"external", Road::mailbox, 8, 0x4000, 0, {}, 0, 8, false},
      {"hybrid internal", Road::hybrid, 7, 0x4000, 0, {}, 0, 7, true},
      {"library like the driver", Road::library, 5, 0x4000, 0, {}, 0, 7, true},
      {"completed but the driver failed", Road::mailbox, 7, 0x4000, 0, 9, SDMGT_FAILED, 7, true},
      {"no data received", Road::mailbox, 7, 0x4001, 1, {}, SDMGT_FAILED, 7, true},
      {"system resource error", Road::library, 7, 0x4001, 4, {}, SDMGT_FAILED, 7, true},
      {"external failure never waits", Road::mailbox, 8, 0x4001, 2, {}, SDMGT_FAILED, 8, false},
      {"driver lacks the test: no wait", Road::mailbox, 7, 0x4001, 7, {}, SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION, 7,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(kGen2, c.road);
    // Clears what the previous case sent, so that the check for exactly one request counts this
    // case alone.
    IscsiSessions::reset();
    IscsiSessions::set_diag(kGen2Fn, c.completion, c.detail);
    IscsiDriver::reset_faults();
    if (c.driver_status) IscsiDriver::set_fault(0x1b, 0, {.status = *c.driver_status, .with_answer = true});
    EXPECT_EQ(SDPerformLoopBackTest(kGen2, c.asked), c.want);
    const auto sent = IscsiSessions::diag_requests(kGen2Fn, "diag");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(word(sent[0], 0), 0x75u);
    EXPECT_EQ(word(sent[0], 1), c.sent_test);
    // The whole list is compared, so a wait split in two, or a second one, fails just as a missing
    // one does.
    EXPECT_EQ(clock_.sleeps, c.waits ? std::vector<std::uint64_t>{10100} : std::vector<std::uint64_t>{});
  }
  IscsiDriver::reset_faults();
}

TEST_F(Diag, OlderPortsLoopBackByMailbox) {
  struct Case {
    std::uint32_t asked, mailbox_status;
    SDMGT_STATUS want;
    // The second value logged for the loopback. It is 1 for 0x10008 but 0 for 0x10007 and for
    // plain 8, so neither the high half nor the 8 sets it alone.
    std::uint32_t word7;
  } cases[] = {
      {7, 0x4000, 0, 0},
      {0x10007, 0x4000, 0, 0},
      {0x10008, 0x4000, 0, 1},
      {8, 0x4005, SDMGT_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    road(kOlder, Road::mailbox);
    IscsiSessions::reset();
    IscsiSessions::set_mailbox_answer(kOlderFn, 0x75, c.mailbox_status);
    EXPECT_EQ(SDPerformLoopBackTest(kOlder, c.asked), c.want);
    const auto log = IscsiSessions::loopback_log(kOlderFn);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0][0], c.asked);  // passed on unchanged
    EXPECT_EQ(log[0][1], c.word7);
    // The test reaches these ports through mailbox command 0x75 and not as a diagnostic request,
    // and even test 7 returns without sleeping.
    EXPECT_TRUE(IscsiSessions::diag_requests(kOlderFn, "diag").empty());
    EXPECT_TRUE(clock_.sleeps.empty());
  }
}

// A clock whose long wait lets another thread try a call meanwhile.
class ContendedClock final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override {
    std::lock_guard<std::mutex> g(m_);
    return now_;
  }
  std::int64_t wall_seconds() override { return 1700000000; }
  // The lock covers just the time update and is released before the other thread starts. Held
  // across the join, it would deadlock as soon as that thread asked this clock for the time or
  // slept on it.
  void sleep_ms(std::uint64_t ms) override {
    {
      std::lock_guard<std::mutex> g(m_);
      now_ += ms;
    }
    // Sleeps of another length merely advance the time, so a short retry sleep inside the
    // competing call does not start a further thread. The join makes that call finish while the
    // loopback is still waiting.
    if (ms == isdm::kLoopbackWaitMs) {
      std::thread other([this] { other_status = SDResetHBA(kGen2b, nullptr); });
      other.join();
    }
  }
  // Starts as 0, the success value, so if the long wait never happened the test would see 0
  // instead of SDMGT_CANNOT_RESERVE_MUTEX and fail.
  std::atomic<SDMGT_STATUS> other_status{0};

 private:
  std::mutex m_;
  std::uint64_t now_ = 0;
};

TEST_F(Diag, InternalLoopbackHoldsTheMutexThroughItsWait) {
  road(kGen2, Road::mailbox);
  road(kGen2b, Road::mailbox);
  ContendedClock clock;
  zv::set_clock(&clock);
  EXPECT_EQ(SDPerformLoopBackTest(kGen2, 7), 0u);
  // The fixture's clock goes back before the local one leaves scope, and the later reset must not
  // start another contender.
  zv::set_clock(&clock_);
  EXPECT_EQ(clock.other_status.load(), SDMGT_CANNOT_RESERVE_MUTEX);
  // The refused reset must have stopped at the mutex, before anything reached the second port.
  EXPECT_TRUE(IscsiSessions::diag_requests(kGen2bFn, "reset").empty());
  // Once the loopback returned, the same call goes through.
  EXPECT_EQ(SDResetHBA(kGen2b, nullptr), 0u);
}

TEST_F(Diag, BeaconAnswers) {
  struct Case {
    const char* what;
    std::uint32_t on, completion, detail;
    SDMGT_STATUS want;
    // The beacon state the simulated port should hold afterwards: 1 on, 0 off, and -1 where the
    // command failed and so set nothing.
    int state;
  } cases[] = {
      {"on", 1, 0x4000, 0, 0, 1},
      {"off", 0, 0x4000, 0, 0, 0},
      {"4003", 1, 0x4001, 0x4003, SDMGT_FAILED, -1},
      {"4005", 1, 0x4001, 0x4005, SDMGT_FAILED, -1},
      {"4006", 1, 0x4001, 0x4006, SDMGT_INVALID_PARAMETER, -1},
      {"unknown detail", 1, 0x4001, 0x4010, SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION, -1},
  };
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name_of(r)) + " " + c.what);
      road(kGen2, r);
      IscsiSessions::reset();
      IscsiSessions::set_diag(kGen2Fn, c.completion, c.detail);
      EXPECT_EQ(SDSetBeaconing(kGen2, c.on), c.want);
      const auto sent = IscsiSessions::diag_requests(kGen2Fn, "diag");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(word(sent[0], 0), 0x125u);
      // Word 4 carries the switch as 14 for on and 13 for off, not as the caller's 1 or 0.
      EXPECT_EQ(word(sent[0], 4), c.on ? 14u : 13u);
      EXPECT_EQ(IscsiSessions::beacon(kGen2Fn), c.state);
    }
  }
  road(kOlder, Road::mailbox);
  IscsiSessions::reset();
  // An older port is refused by its model, before a 0x1b request is made.
  EXPECT_EQ(SDSetBeaconing(kOlder, 1), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_TRUE(requests(0x1b).empty());
}

TEST_F(Diag, PingRequestBytes) {
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r);
    IscsiSessions::reset();
    PINGTARGETISCSI v4{};
    std::memset(v4.IPAddr.IPAddress, 0xEE, 16);  // only the first four travel
    const std::uint8_t a4[4] = {127, 0, 0, 1};
    std::memcpy(v4.IPAddr.IPAddress, a4, 4);
    v4.PacketSize = 1400;
    EXPECT_EQ(SDDiagPing(kGen2, &v4, 0x10), 0u);
    PINGTARGETISCSI v6{};
    v6.IPAddr.IPAddress[15] = 1;  // ::1
    v6.IPAddr.Type = 1;
    v6.PacketSize = 56;
    EXPECT_EQ(SDDiagPing(kGen2, &v6, 0x10), 0u);
    const auto sent = IscsiSessions::diag_requests(kGen2Fn, "ping");
    ASSERT_EQ(sent.size(), 2u);
    // Bytes 4 to 15 are expected as zero although the caller's address holds 0xEE there, so
    // copying all 16 bytes would fail.
    std::vector<std::uint8_t> want4(24, 0);
    std::memcpy(want4.data(), a4, 4);
    // The packet size travels low byte first: 1400 is 0x578, giving 0x78 at byte 20 and 0x05 at
    // byte 21.
    want4[20] = 1400 & 0xFF, want4[21] = 1400 >> 8;
    EXPECT_EQ(sent[0], want4);
    std::vector<std::uint8_t> want6(24, 0);
    want6[15] = 1;
    // Byte 16 repeats the address type, 1 here and 0 for IPv4. Byte 22 differs between the two as
    // well: 0x11 here, 0 there.
    want6[16] = 1;
    want6[20] = 56;
    want6[22] = 0x11;
    EXPECT_EQ(sent[1], want6);
  }
}

TEST_F(Diag, GeneralStatisticsFillOnlyTheFirstSevenCounters) {
  road(kGen2, Road::mailbox);
  STATISTICSISCSI stats;
  std::memset(&stats, 0xA5, sizeof stats);
  EXPECT_EQ(SDGetStatisticsGen(kGen2, &stats), 0u);
  const auto want = IscsiSessions::general_counters(kGen2Fn);
  // Seven counters of eight bytes take the first 56 bytes, and from there on the 0xA5 fill must
  // survive.
  std::uint64_t got[7];
  std::memcpy(got, &stats, sizeof got);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << i;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&stats);
  for (std::size_t i = sizeof got; i < sizeof stats; ++i) ASSERT_EQ(bytes[i], 0xA5) << i;

  IscsiDriver::set_fault(0x03, 1, {.status = 9});
  std::memset(&stats, 0xA5, sizeof stats);
  // A failed read must not touch the caller's structure. The bytes pointer still refers to it, so
  // the check below sees the fresh fill.
  EXPECT_NE(SDGetStatisticsGen(kGen2, &stats), 0u);
  EXPECT_EQ(bytes[0], 0xA5);
  IscsiDriver::reset_faults();
}

TEST_F(Diag, ResetsCarryTheirSubCodeLengthAndOption) {
  road(kGen2, Road::mailbox);
  IscsiSessions::reset();
  EXPECT_EQ(SDResetStatisticsGen(kGen2, 0), 0u);
  EXPECT_EQ(SDResetStatisticsiSCSI(kGen2, 0), 0u);
  const auto notes = IscsiSessions::diag_requests(kGen2Fn, "reset_stats");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], (std::vector<std::uint8_t>{1, 64, 0, 0, 0}));
  // One byte of sub code, then the length in four bytes, low byte first: 0x20, 1, 0, 0 is 0x120,
  // or 288.
  EXPECT_EQ(notes[1], (std::vector<std::uint8_t>{2, 0x20, 1, 0, 0}));

  IscsiDriver::set_fault(0x04, 2, {.status = 9});
  const SDMGT_STATUS refused = SDResetStatisticsiSCSI(kGen2, 0);
  EXPECT_NE(refused, 0u);
  IscsiDriver::reset_faults();

  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r);
    IscsiSessions::reset();
    const std::uint32_t option = 0x2;
    EXPECT_EQ(SDResetHBA(kGen2, &option), 0u);
    EXPECT_EQ(SDResetHBA(kGen2, nullptr), 0u);
    const auto sent = IscsiSessions::diag_requests(kGen2Fn, "reset");
    ASSERT_EQ(sent.size(), 2u);
    // The option fills the first four of eight bytes, low byte first. A null option sends eight
    // zeros, the same as an option of 0.
    EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[1], std::vector<std::uint8_t>(8, 0));
  }
}

TEST_F(Diag, RouterSolicitationOnlyOnNewerModels) {
  ROUTERSOLICISCSI request{};
  // Gives the bytes rising values from 1, so a shifted or reordered copy cannot pass.
  for (std::size_t i = 0; i < sizeof request.Data; ++i) request.Data[i] = static_cast<std::uint8_t>(i + 1);
  road(kOlder, Road::mailbox);
  EXPECT_EQ(SDSendIPv6RouterSolic(kOlder, request), SDMGT_UNSUPPORTED_VERSION);
  EXPECT_TRUE(requests(0x08).empty());

  road(kGen2, Road::mailbox);
  IscsiSessions::reset();
  EXPECT_EQ(SDSendIPv6RouterSolic(kGen2, request), 0u);
  const auto sent = IscsiSessions::diag_requests(kGen2Fn, "solicit");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::vector<std::uint8_t>(request.Data, request.Data + 32));
  ASSERT_EQ(requests(0x08).size(), 1u);
  EXPECT_EQ(requests(0x08)[0].reserved, 0xFFFFFFFFu);
}

}  // namespace
