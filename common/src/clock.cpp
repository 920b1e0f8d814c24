/*
 * Gives the program one replaceable source of time. The free functions go through clock(), which
 * returns the object set by set_clock or, while that is null, the real one built on the system
 * calls. $ZV_SLEEP_SCALE stretches or shortens only sleeps that reach the real clock; a
 * replacement gets the full duration.
 */
#include "zv/clock.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace zv {
namespace {

class RealClock final : public Clock {
 public:
  std::uint64_t monotonic_ms() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  }
  std::int64_t wall_seconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  // time() may be the coarse clock, up to a tick behind this one just after
  // a second turns: never combine the two.
  std::int64_t wall_ms() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void sleep_ms(std::uint64_t ms) override {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    // nanosleep writes the unslept remainder back into ts, so a sleep cut short by a signal goes
    // on for the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
};

RealClock g_real;
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& clock() {
  Clock* c = g_clock.load();
  return c != nullptr ? *c : g_real;
}

void set_clock(Clock* c) { g_clock.store(c); }

double sleep_scale() {
  const char* s = std::getenv("ZV_SLEEP_SCALE");
  if (s == nullptr || *s == '\0') return 1.0;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  // Text that is no number, infinite, NaN or negative counts as no scaling; 0 is valid and makes
  // real sleeps return at once.
  if (end == s || !std::isfinite(v) || v < 0) return 1.0;
  return v;
}

void sleep_ms(std::uint64_t ms) {
  Clock& c = clock();
  if (&c != static_cast<Clock*>(&g_real)) {
    // A test clock keeps the specified duration: virtual time is what counts.
    c.sleep_ms(ms);
    return;
  }
  double scaled = static_cast<double>(ms) * sleep_scale();
  if (scaled < 1.0 && scaled > 0.0) scaled = 1.0;  // never spin on a tiny scale
  if (scaled <= 0.0) return;
  c.sleep_ms(static_cast<std::uint64_t>(scaled));
}

std::uint64_t scaled_ms(std::uint64_t ms, std::uint64_t floor_ms) {
  if (ms == 0) return 0;
  const double scale = sleep_scale();
  if (scale == 1.0) return ms;
  const double scaled = static_cast<double>(ms) * scale;
  // The floor never lengthens a wait beyond the request. With scale 0.01 and floor 50, 1000 ms
  // becomes 50, while 20 ms stays 20.
  const double floor = static_cast<double>(floor_ms < ms ? floor_ms : ms);
  return static_cast<std::uint64_t>(scaled < floor ? floor : scaled);
}

void sleep_seconds(double seconds) {
  if (seconds <= 0) return;
  sleep_ms(static_cast<std::uint64_t>(seconds * 1000.0));
}

std::uint64_t monotonic_ms() { return clock().monotonic_ms(); }
std::int64_t wall_seconds() { return clock().wall_seconds(); }
std::int64_t wall_ms() { return clock().wall_ms(); }

}  // namespace zv
