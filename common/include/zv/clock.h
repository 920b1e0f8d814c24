#pragma once
#include <cstdint>

namespace zv {

// The one source of time and sleep for the whole system. The long waits
// (seconds to minutes: retries of a busy adapter, firmware resets) are scaled
// by $ZV_SLEEP_SCALE (a factor, default 1; 0 returns at once) so tests need
// not wait; the durations written in the code stay the real ones.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t monotonic_ms() = 0;
  virtual std::int64_t wall_seconds() = 0;
  // Wall time in milliseconds, seconds and milliseconds from one reading.
  // A clock that keeps only seconds gives whole ones.
  virtual std::int64_t wall_ms() { return wall_seconds() * 1000; }
  // Sleeps for ms already scaled.
  virtual void sleep_ms(std::uint64_t ms) = 0;
};

// The installed clock: the real one unless a test put another in place.
Clock& clock();
// Installs a clock for this process (nullptr puts the real one back).
void set_clock(Clock* c);

double sleep_scale();
// A duration for a wait or deadline the caller runs itself (a timed wait on
// a condition, a select): ms scaled by $ZV_SLEEP_SCALE, never below floor_ms
// so a small scale cannot turn a polling loop into a spin; 0 stays 0.
std::uint64_t scaled_ms(std::uint64_t ms, std::uint64_t floor_ms = 1);
// Sleeps for the given time scaled by $ZV_SLEEP_SCALE.
void sleep_ms(std::uint64_t ms);
void sleep_seconds(double seconds);

std::uint64_t monotonic_ms();
std::int64_t wall_seconds();
std::int64_t wall_ms();

// A clock for in-process tests: sleeping advances it and returns at once.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::int64_t wall_start = 1700000000) : wall_ms_(wall_start * 1000) {}
  std::uint64_t monotonic_ms() override { return mono_ms_; }
  std::int64_t wall_seconds() override { return wall_ms_ / 1000; }
  void sleep_ms(std::uint64_t ms) override { advance_ms(ms); }
  void advance_ms(std::uint64_t ms) {
    mono_ms_ += ms;
    wall_ms_ += static_cast<std::int64_t>(ms);
  }
  void advance_seconds(std::uint64_t s) { advance_ms(s * 1000); }

 private:
  std::uint64_t mono_ms_ = 0;
  std::int64_t wall_ms_;
};

}  // namespace zv
