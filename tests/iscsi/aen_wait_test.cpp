// The wait for one asynchronous event with given values, against events
// injected into the simulated driver.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <vector>

#include "iscsi_host.h"
#include "sdaen.h"
#include "targets.h"
#include "zv/clock.h"
#include "zv/ipc.h"
#include "zvsim/iscsi_events.h"

namespace {

using iscsitest::IscsiHost;
using zvsim::IscsiEvents;

constexpr SDMGT_HANDLE kPort = 0;
constexpr const char* kFunction = "ZVGEN2/0";
constexpr std::uint8_t kMac[6] = {0x02, 0x5a, 0x1e, 0x00, 0x82, 0x00};
// As a wanted value, -1 leaves that place out of the comparison. With -1 in all seven places
// nothing matches, as the last case of the table shows.
constexpr std::int32_t kAny = -1;

// Time here moves by sleep_ms alone, so a wait of several pauses costs no real time and its exact
// pauses can be compared afterwards.
class SleepLog final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return now_; }
  std::int64_t wall_seconds() override { return 1700000000 + static_cast<std::int64_t>(now_ / 1000); }
  void sleep_ms(std::uint64_t ms) override {
    now_ += ms;
    sleeps.push_back(ms);
  }
  std::vector<std::uint64_t> sleeps;

 private:
  std::uint64_t now_ = 0;
};

class AenWait : public IscsiHost {
 protected:
  void SetUp() override {
    IscsiHost::SetUp();
    take_access_set();
    IscsiEvents::reset();
    g_DisableAENSupport = 0;
    open(kPort, "zva4xxx", 0, isdm::kModel8242);
    // The key of the shared event map comes from this address. TearDown derives the same key from
    // kMac, so the two must stay equal for the segment to be found again.
    std::memcpy(globalDevice[kPort].mac_addr, kMac, 6);
    globalDevice[kPort].localInstanceID = -1;
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    zv::set_clock(nullptr);
    if (globalDevice[kPort].aenMap != nullptr) SDDisableAeniSCSI(kPort, 1);
    // Size 0 without IPC_CREAT looks up an existing segment and creates none. Removing it matters
    // because System V shared memory outlives the process, and a later run would meet old events.
    const int id = shmget(zv::ipc_key(static_cast<key_t>(isdm::aen_map_key(kMac))), 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    drop_access_set();
    IscsiHost::TearDown();
  }
  SleepLog clock_;
};

TEST_F(AenWait, FoundMismatchedAndNotFound) {
  ASSERT_EQ(SDEnableAeniSCSI(kPort, 1000), SDMGT_NONE);
  struct Case {
    const char* what;
    std::vector<zvsim::IscsiAen> events;
    std::int32_t v1, v2;
    std::int32_t stop;
    std::int32_t result;
    std::vector<std::uint64_t> sleeps;
  } cases[] = {
      {"found among others", {zvsim::iscsi_aen(0x7002, 5), zvsim::iscsi_aen(0x7001, 5, 6)}, 5, 6, 0, 1, {}},
      {"a value of -1 takes any", {zvsim::iscsi_aen(0x7001, 5, 99)}, 5, kAny, 1, 1, {}},
      {"another value ends the wait when asked", {zvsim::iscsi_aen(0x7001, 9)}, 5, kAny, 1, 0, {}},
      {"another value, the wait goes on", {zvsim::iscsi_aen(0x7001, 9)}, 5, kAny, 0, 0, {250, 250}},
      {"nothing comes", {}, 5, kAny, 1, 0, {250, 250}},
      {"no value to compare finds nothing", {zvsim::iscsi_aen(0x7001, 5)}, kAny, kAny, 1, 0, {250, 250}},
  };
  // The three tries of 250 ms give two pauses, not three: the wait sleeps between looks and
  // returns straight after the last. A match on the first look leaves the log empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : c.events) IscsiEvents::inject(kFunction, e);
    clock_.sleeps.clear();
    std::uint32_t got[12];
    // The fill pattern tells an untouched buffer from a written one: on result 0 the first word
    // must still read 0xEEEEEEEE, even when an event with other values was seen.
    std::memset(got, 0xEE, sizeof got);
    EXPECT_EQ(zvutil_WaitForAEN(kPort, 0x7001, c.v1, c.v2, kAny, kAny, kAny, kAny, kAny, c.stop, 250, 3, got),
              c.result);
    EXPECT_EQ(clock_.sleeps, c.sleeps);
    if (c.result == 1) {
      EXPECT_EQ(got[0], 0x7001u);
      EXPECT_EQ(got[1], 5u);
    } else {
      EXPECT_EQ(got[0], 0xEEEEEEEEu);
    }
    // Nothing left over for the next case.
    std::vector<SDMGT_AEN_RECORD> drain(256);
    std::uint32_t n = 0;
    std::int32_t more = 0;
    SDGetAeniSCSI(kPort, drain.data(), 256, &n, &more);
  }
}

// A port without an event map gives -1, which callers can tell from 0 for an event that did not
// come, and it does so without a single pause.
TEST_F(AenWait, EventsThatCannotBeReadEndTheWait) {
  // Never enabled on this port.
  EXPECT_EQ(zvutil_WaitForAEN(kPort, 0x7001, 5, kAny, kAny, kAny, kAny, kAny, kAny, 0, 250, 3, nullptr), -1);
  EXPECT_TRUE(clock_.sleeps.empty());
}

}  // namespace
