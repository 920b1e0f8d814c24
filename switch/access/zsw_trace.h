#pragma once
// The switch library's own trace: one line per event at or below the global
// level, to standard output or appended to the trace file, and a dump of
// every message at the highest level with its secrets masked.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"

void zsw__trace(int level, const char* function, const char* text);
// Dumps one frame at the message level with its secrets masked. A reply's
// values are masked where its request (when given) names a secret, and
// wholly when the request is not known; bytes that are no whole frame are
// masked; the image data of a code-load block is left out.
void zsw__trace_msgdump(const std::uint8_t* message, std::size_t length, int incoming,
                        const std::uint8_t* request = nullptr, std::size_t requestLength = 0);
// Writes "hh:mm:ss.mmm" of the local time into buf (at least 13 characters).
char* zsw_timestamp(char* buf);
// Formats into a buffer of this thread's, cut at 255 characters; the text
// stays valid until the thread's next call.
char* zsw_sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The level now in force, for callers that skip building a text.
int zsw_traceLevel(void);
// Silences the calling thread's trace (non-zero) or gives it back the global
// level (0); other threads are not affected.
void zsw_traceQuietThisThread(int quiet);
