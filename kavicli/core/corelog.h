#pragma once
// The core's console message: "<level word>: <text>" on standard output
// (standard error for errors), nothing in quiet mode.
#ifndef ZV_PRINTF
#define ZV_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

extern "C" {

void CoreLogMessage(int level, const char* format, ...) ZV_PRINTF(2, 3);

}  // extern "C"
