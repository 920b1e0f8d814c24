#pragma once
// The wait of the NVRAM and VPD paths while the driver or the flash answers
// busy. The pause goes through the system's sleep seam.
#include <cstdint>

#include "zv/clock.h"
#include "debug/zv_err.h"

// Seconds between two tries, and the tries in all (at most ten pauses).
inline constexpr unsigned FLASH_SLEEP_TIME = 20;
inline constexpr unsigned ZV_BUSY_ATTEMPTS = 11;

namespace zv::fcdrv {

// Runs attempt() until it answers something other than EXT_STATUS_BUSY or
// has run ZV_BUSY_ATTEMPTS times, and returns its last answer.
template <typename Attempt>
auto retry_while_busy(Attempt&& attempt) -> decltype(attempt()) {
  auto status = attempt();
  for (unsigned n = 1; n < ZV_BUSY_ATTEMPTS && status == EXT_STATUS_BUSY; ++n) {
    zv::sleep_seconds(FLASH_SLEEP_TIME);
    status = attempt();
  }
  return status;
}

}  // namespace zv::fcdrv
