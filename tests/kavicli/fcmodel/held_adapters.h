#pragma once
// Every adapter's write lock held by another process, while a writer of
// this one runs on a thread of its own: the test sees whether the writer
// waited for its adapter, and looks at what it had read by then.
#include <gtest/gtest.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_pipe.h"
#include "settings/adapterlock.h"
#include "sim_boards.h"
#include "zv/ipc.h"
#include "zvsim/log.h"

namespace enginetest {

class HeldAdapters {
 public:
  HeldAdapters() {
    std::fflush(nullptr);
    holder_ = fork();
    if (holder_ == 0) {
      const int set = open_set();
      std::vector<sembuf> take;
      for (int slot = 0; slot < zvsettings::kAdapterLockSlots; ++slot)
        take.push_back({static_cast<unsigned short>(slot), -1, SEM_UNDO});
      const bool held = set >= 0 && semop(set, take.data(), take.size()) == 0;
      if (write(said_.fd[1], held ? "H" : "F", 1) != 1) _exit(2);
      char go = 0;
      // The kernel gives every slot back as the holder ends.
      _exit(read(go_.fd[0], &go, 1) == 1 ? 0 : 3);
    }
    EXPECT_EQ(said_.hear(), 'H') << "the other process could not hold the adapters";
  }
  ~HeldAdapters() { finish(); }
  HeldAdapters(const HeldAdapters&) = delete;
  HeldAdapters& operator=(const HeldAdapters&) = delete;

  // Starts writer on its own thread; true once it waits for an adapter's
  // lock, false when it ended without.
  bool waits(std::function<void()> writer) {
    writer_ = std::thread([this, writer = std::move(writer)] {
      writer();
      ended_ = true;
    });
    while (!ended_ && waiters() == 0) std::this_thread::yield();
    return !ended_;
  }
  // The other process ends and the writer goes on, to its end.
  void finish() {
    if (holder_ > 0) {
      go_.say('G');
      int status = 0;
      waitpid(holder_, &status, 0);
      holder_ = -1;
    }
    if (writer_.joinable()) writer_.join();
  }

 private:
  static int open_set() {
    unsigned short free[zvsettings::kAdapterLockSlots];
    std::fill(std::begin(free), std::end(free), static_cast<unsigned short>(1));
    return zv::sem_open_initialised(zv::ipc_key(zvsettings::kAdapterLockKey), zvsettings::kAdapterLockSlots, 0600,
                                    free);
  }
  static int waiters() {
    const int set = semget(zv::ipc_key(zvsettings::kAdapterLockKey), 0, 0);
    int n = 0;
    for (int slot = 0; set >= 0 && slot < zvsettings::kAdapterLockSlots; ++slot)
      n += std::max(0, semctl(set, slot, GETNCNT));
    return n;
  }

  zvtest::ChildPipe said_, go_;
  pid_t holder_ = -1;
  std::thread writer_;
  std::atomic<bool> ended_{false};
};

// A writer run while every adapter is held elsewhere: whether it waited
// for its adapter, and which of the regions given it had read from its
// adapter (d's) by then. The writer runs to its end before this returns.
struct HeldRun {
  bool waited = false;
  std::set<std::uint32_t> read_first;
};

inline HeldRun run_with_adapters_held(SDMDevice* d, std::initializer_list<std::uint32_t> kept,
                                      const std::function<void()>& writer) {
  zvsim::DriverLog::clear();
  HeldRun run;
  std::vector<zvsim::FlashCall> before;
  {
    HeldAdapters held;
    run.waited = held.waits(writer);
    before = zvsim::DriverLog::flash();
    held.finish();
  }
  const auto places = zvtest::sim_places(d);
  const std::string serial = zvtest::sim_board(d).serial;
  for (std::uint32_t code : kept) {
    const auto at = places.find(code);
    EXPECT_NE(at, places.end()) << "no region 0x" << std::hex << code;
    if (at == places.end()) continue;
    const zvsim::FlashLayoutRegion& r = at->second;
    for (const zvsim::FlashCall& c : before)
      if (!c.write && c.adapter == serial && c.start < r.start + r.size && c.start + c.region_len > r.start)
        run.read_first.insert(code);
  }
  return run;
}

}  // namespace enginetest
