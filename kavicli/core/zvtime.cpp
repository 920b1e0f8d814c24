/*
 * Handles wall-clock stamps as seconds plus whole milliseconds held in nanoseconds, which is why
 * the step and difference functions can divide by 1000000 without losing anything.
 */
#include "core/zvtime.h"

#include <sys/time.h>

#include "zv/clock.h"

extern "C" {

void zvRTime(ZV_RTIME* t) {
  if (t == nullptr) return;
  timeval now{};
  gettimeofday(&now, nullptr);
  t->tv_sec = static_cast<std::int32_t>(now.tv_sec);
  // Microseconds below a millisecond are cut off here, which keeps that rule.
  t->tv_nsec = static_cast<std::int32_t>(now.tv_usec / 1000) * 1000000;
}

ZV_RTIME* zvIncRTime(ZV_RTIME* t, int ms) {
  if (t == nullptr) return t;
  // 64-bit intermediate so a large step cannot overflow before normalising.
  std::int64_t total = t->tv_nsec / 1000000 + static_cast<std::int64_t>(ms);
  t->tv_sec = static_cast<std::int32_t>(t->tv_sec + total / 1000);
  t->tv_nsec = static_cast<std::int32_t>((total % 1000) * 1000000);
  // C++ remainders keep the sign: 200 ms stepped by -500 gives -300, so a second is borrowed and
  // 700 ms remain.
  if (t->tv_nsec < 0) {
    t->tv_sec -= 1;
    t->tv_nsec += 1000000000;
  }
  return t;
}

int zvCompRTime(const ZV_RTIME* a, const ZV_RTIME* b) {
  if (a->tv_sec != b->tv_sec) return a->tv_sec - b->tv_sec;
  return a->tv_nsec - b->tv_nsec;
}

int zvMSDiffRTime(const ZV_RTIME* a, const ZV_RTIME* b) {
  return (a->tv_sec - b->tv_sec) * 1000 + (a->tv_nsec - b->tv_nsec) / 1000000;
}

int zvmsleep(unsigned int ms) {
  zv::sleep_ms(ms);
  return 0;  // what a descriptor-less select answers after its timeout
}

}  // extern "C"
