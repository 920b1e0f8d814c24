// The switch library's locks, signals, worker threads and time arithmetic.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "zsw_threads.h"

namespace {

using Clock = std::chrono::steady_clock;

long elapsed_ms(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Scales the library's waits up while it lives, so a wait of minutes lasts
// days: a test that ends at all ended it through its event (the test's own
// time-out stands for a wait that never ends). Set and restored while no
// other thread of the test runs.
struct LongWaits {
  LongWaits() : scale_(std::getenv("ZV_SLEEP_SCALE") != nullptr ? std::getenv("ZV_SLEEP_SCALE") : "") {
    setenv("ZV_SLEEP_SCALE", "1000", 1);
  }
  ~LongWaits() {
    if (scale_.empty()) unsetenv("ZV_SLEEP_SCALE");
    else setenv("ZV_SLEEP_SCALE", scale_.c_str(), 1);
  }
  LongWaits(const LongWaits&) = delete;
  LongWaits& operator=(const LongWaits&) = delete;

 private:
  std::string scale_;
};

TEST(SwitchLocks, HolderTakesAgainAndOthersWaitForTheLastRelease) {
  ZSW_DATALOCK_T* lock = nullptr;
  ASSERT_EQ(zsw_mtCreateLock(&lock), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(zsw_mtCloseLock(lock), 1);

  std::atomic<bool> taken{false};
  std::atomic<int> stranger_release{-1};
  std::thread other([&] {
    stranger_release = zsw_mtOpenLock(lock);  // not the holder: refused
    zsw_mtCloseLock(lock);
    taken = true;
    zsw_mtOpenLock(lock);
  });
  while (stranger_release.load() == -1) std::this_thread::yield();
  EXPECT_EQ(stranger_release.load(), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(zsw_mtOpenLock(lock), 1);
    for (int spin = 0; spin < 1000; ++spin) std::this_thread::yield();  // give the other thread its chance
    EXPECT_FALSE(taken.load()) << "taken after " << i + 1 << " of 3 releases";
  }
  EXPECT_EQ(zsw_mtOwnedByCurrent(lock), 1);
  ASSERT_EQ(zsw_mtOpenLock(lock), 1);
  other.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(zsw_mtOpenLock(lock), 0);  // nobody holds it now
  EXPECT_EQ(zsw_mtDestroyLock(lock), 1);
  EXPECT_EQ(zsw_mtCloseLock(nullptr), 1);
  EXPECT_EQ(zsw_mtOpenLock(nullptr), 0);
}

// The wait for a lock held elsewhere is bounded; its holder takes it again
// at once.
TEST(SwitchLocks, TimedCloseGivesUpOnAnotherHolder) {
  ZSW_DATALOCK_T* lock = nullptr;
  ASSERT_EQ(zsw_mtCreateLock(&lock), 1);
  ASSERT_EQ(zsw_mtCloseLock(lock), 1);
  EXPECT_EQ(zsw_mtCloseLockTimed(lock, 1000), 1) << "the holder";
  std::atomic<int> got{2};
  std::thread other([&] { got = zsw_mtCloseLockTimed(lock, 1000); });
  other.join();
  EXPECT_EQ(got.load(), -1);
  zsw_mtOpenLock(lock);
  zsw_mtOpenLock(lock);
  std::thread later([&] {
    got = zsw_mtCloseLockTimed(lock, 1000);
    if (got == 1) zsw_mtOpenLock(lock);
  });
  later.join();
  EXPECT_EQ(got.load(), 1);
  zsw_mtDestroyLock(lock);
}

TEST(SwitchSignals, TimedWaitEndsOnBroadcastAndOnTheDeadline) {
  ZSW_SIGNAL_T* signal = nullptr;
  ASSERT_EQ(zsw_mtCreateSignal(&signal), 1);

  // Deadline: nobody broadcasts, so the wait ends on its own, and not before
  // its 100 ms (2 ms at scale 0.02).
  ASSERT_EQ(zsw_mtLockSignalData(signal), 1);
  const auto start = Clock::now();
  EXPECT_EQ(zsw_mtWaitForSignal(signal, 100), 1);
  EXPECT_GE(elapsed_ms(start), static_cast<long>(zsw_scaleMs(100)));
  ASSERT_EQ(zsw_mtUnlockSignalData(signal), 1);

  // Broadcast: a wait of ten minutes, days at this scale, ends when the data
  // is set. The poster takes the lock only once the waiter is inside its
  // wait, so the broadcast is what ends it.
  bool ready = false;
  {
    const LongWaits long_waits;
    zsw_mtLockSignalData(signal);
    std::thread poster([&] {
      zsw_mtLockSignalData(signal);
      ready = true;
      zsw_mtBroadCastSignal(signal);
      zsw_mtUnlockSignalData(signal);
    });
    while (!ready) zsw_mtWaitForSignal(signal, 600000);
    zsw_mtUnlockSignalData(signal);
    poster.join();
  }

  EXPECT_EQ(zsw_mtWaitForSignal(nullptr, 1), 0);
  EXPECT_EQ(zsw_mtDestroySignal(signal), 1);
  EXPECT_EQ(zsw_mtDestroySignal(nullptr), 0);
}

struct Passes {
  std::atomic<int> edges{0};
  std::atomic<int> passes{0};
};

int counting_body(ZSW_THREAD_T* self, void* data, int*) {
  auto* p = static_cast<Passes*>(data);
  ++p->edges;
  // Ten minutes written, days under LongWaits: only the destroy ends it.
  zsw_mtThreadWait(self, 600000);
  ++p->edges;
  ++p->passes;
  return 0;
}

TEST(SwitchThreads, DestroyEndsTheSleepAndNeverCutsAPass) {
  Passes p;
  ZSW_THREAD_T* thread = nullptr;
  {
    const LongWaits long_waits;
    ASSERT_EQ(zsw_mtCreateThread(&thread, counting_body, &p), 1);
    while (p.edges.load() == 0) std::this_thread::yield();
    EXPECT_EQ(zsw_mtDestroyThread(thread), 1);
  }
  EXPECT_EQ(p.edges.load() % 2, 0) << "a pass was cut in the middle";
  EXPECT_GE(p.passes.load(), 1);
  EXPECT_EQ(zsw_mtDestroyThread(nullptr), 0);
  EXPECT_EQ(zsw_mtCreateThread(&thread, nullptr, nullptr), 0);
}

int finishing_body(ZSW_THREAD_T* self, void* data, int* done) {
  auto* count = static_cast<std::atomic<int>*>(data);
  EXPECT_NE(zsw_mtThreadIsCurrent(self), 0);
  if (++*count == 3) *done = 1;
  return 0;
}

TEST(SwitchThreads, BodyRunsPassAfterPassUntilItSaysDone) {
  std::atomic<int> count{0};
  ZSW_THREAD_T* thread = nullptr;
  ASSERT_EQ(zsw_mtCreateThread(&thread, finishing_body, &count), 1);
  while (count.load() < 3) std::this_thread::yield();
  EXPECT_EQ(zsw_mtThreadIsCurrent(thread), 0);
  EXPECT_EQ(zsw_mtDestroyThread(thread), 1);
  EXPECT_EQ(count.load(), 3);
}

TEST(SwitchTime, ArithmeticAcrossSecondBoundaries) {
  struct Row {
    std::int32_t sec, ms, add, want_sec, want_ms;
  };
  const Row rows[] = {
      {10, 800, 1500, 12, 300}, {10, 100, -900, 9, 200}, {10, 999, 1, 11, 0},
      {10, 0, -1, 9, 999},      {10, 500, 0, 10, 500},   {0, 0, -2500, -3, 500},
  };
  for (const Row& r : rows) {
    ZSW_REALTIME_T t{r.sec, r.ms * 1000000};
    zsw_IncRTime(&t, r.add);
    EXPECT_EQ(t.tv_sec, r.want_sec) << r.sec << "." << r.ms << " + " << r.add;
    EXPECT_EQ(t.tv_nsec, r.want_ms * 1000000) << r.sec << "." << r.ms << " + " << r.add;
  }
  const ZSW_REALTIME_T a{12, 300000000}, b{10, 800000000}, c{12, 400000000};
  EXPECT_GT(zsw_CompRTime(&a, &b), 0);
  EXPECT_LT(zsw_CompRTime(&a, &c), 0);
  EXPECT_EQ(zsw_CompRTime(&a, &a), 0);
  EXPECT_EQ(zsw_MSDiffRTime(&a, &b), 1500u);
  EXPECT_EQ(zsw_MSDiffRTime(&c, &a), 100u);
  EXPECT_EQ(static_cast<std::int32_t>(zsw_MSDiffRTime(&b, &a)), -1500);  // callers read a negative difference

  ZSW_REALTIME_T now{}, later{};
  zsw_RTime(&now);
  EXPECT_EQ(now.tv_nsec % 1000000, 0);
  zsw_msleep(100);
  zsw_RTime(&later);
  EXPECT_GE(zsw_CompRTime(&later, &now), 0);
}

}  // namespace
