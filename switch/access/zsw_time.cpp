// Millisecond time of the switch library's timers. Times come from the
// monotonic clock of the common seam: a step of the wall clock must neither
// stall nor fire every session timer at once.
#include <sys/select.h>

#include <cerrno>

#include "zsw_threads.h"
#include "zv/clock.h"

std::uint32_t zsw_scaleMs(std::uint32_t ms, std::uint32_t floorMs) {
  return static_cast<std::uint32_t>(zv::scaled_ms(ms, floorMs));
}

std::uint32_t zsw_answerMs(std::uint32_t ms) { return zsw_scaleMs(ms, ms < 2000 ? ms : 2000); }

void zsw_RTime(ZSW_REALTIME_T* now) {
  if (now == nullptr) return;
  const std::uint64_t ms = zv::monotonic_ms();
  now->tv_sec = static_cast<std::int32_t>(ms / 1000);
  now->tv_nsec = static_cast<std::int32_t>(ms % 1000) * 1000000;
}

void zsw_IncRTime(ZSW_REALTIME_T* time, std::int32_t ms) {
  if (time == nullptr) return;
  // Division truncates toward zero; a negative remainder borrows a second.
  const std::int64_t total = static_cast<std::int64_t>(ms) + time->tv_nsec / 1000000;
  time->tv_sec = static_cast<std::int32_t>(time->tv_sec + total / 1000);
  time->tv_nsec = static_cast<std::int32_t>((total % 1000) * 1000000);
  if (time->tv_nsec < 0) {
    time->tv_sec -= 1;
    time->tv_nsec += 1000000000;
  }
}

int zsw_CompRTime(const ZSW_REALTIME_T* a, const ZSW_REALTIME_T* b) {
  if (a->tv_sec != b->tv_sec) return a->tv_sec - b->tv_sec;
  return a->tv_nsec - b->tv_nsec;
}

std::uint32_t zsw_MSDiffRTime(const ZSW_REALTIME_T* a, const ZSW_REALTIME_T* b) {
  const std::int64_t ms = static_cast<std::int64_t>(a->tv_sec - b->tv_sec) * 1000 + (a->tv_nsec - b->tv_nsec) / 1000000;
  return static_cast<std::uint32_t>(ms);
}

void zsw_msleep(std::uint32_t ms) {
  const std::uint32_t scaled = zsw_scaleMs(ms);
  timeval tv{static_cast<time_t>(scaled / 1000), static_cast<suseconds_t>((scaled % 1000) * 1000)};
  // Linux leaves the time not slept in tv: a signal does not shorten the wait.
  while (select(0, nullptr, nullptr, nullptr, &tv) < 0 && errno == EINTR) {
  }
}
