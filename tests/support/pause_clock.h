#pragma once
// A clock whose time stands still and that counts the pauses asked of it.
#include <cstdint>

#include "zv/clock.h"

namespace zvtest {

class PauseClock final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return 0; }
  std::int64_t wall_seconds() override { return 1700000000; }
  void sleep_ms(std::uint64_t ms) override {
    ++pauses;
    slept_ms += ms;
  }
  int pauses = 0;
  std::uint64_t slept_ms = 0;  // the virtual time the pauses stood for
};

}  // namespace zvtest
