#pragma once
// A clock that stands still until the test moves it, put in place for the
// process while it lives. The switch library bounds its waits and runs its
// timers on this clock: under it a bounded wait can end only through the
// event it waits for, and a timer fires at the step the test takes, however
// loaded the machine. Pauses still pass in real time at the sleep scale.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include "zv/clock.h"

namespace zvswtest {

class HeldClock final : public zv::Clock {
 public:
  HeldClock() : now_ms_(real_ms()) { zv::set_clock(this); }
  ~HeldClock() { zv::set_clock(nullptr); }
  HeldClock(const HeldClock&) = delete;
  HeldClock& operator=(const HeldClock&) = delete;

  std::uint64_t monotonic_ms() override { return now_ms_.load(); }
  std::int64_t wall_seconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  void sleep_ms(std::uint64_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(zv::scaled_ms(ms)));
  }
  void advance_ms(std::uint64_t ms) { now_ms_ += ms; }

 private:
  // Starts at the real clock's reading, so deadlines set before stay ahead.
  static std::uint64_t real_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  }
  std::atomic<std::uint64_t> now_ms_;
};

}  // namespace zvswtest
