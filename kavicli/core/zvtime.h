#pragma once
// Time values with millisecond resolution, used by the profiler.
#include <cstdint>

extern "C" {

typedef struct ZV_RTIME {
  std::int32_t tv_sec;
  std::int32_t tv_nsec;  // always a whole number of milliseconds
} ZV_RTIME;

void zvRTime(ZV_RTIME* t);
ZV_RTIME* zvIncRTime(ZV_RTIME* t, int ms);
int zvCompRTime(const ZV_RTIME* a, const ZV_RTIME* b);
int zvMSDiffRTime(const ZV_RTIME* a, const ZV_RTIME* b);
int zvmsleep(unsigned int ms);

}  // extern "C"
