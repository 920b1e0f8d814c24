#pragma once
// The library's own trace: unit log calls, profiler and time routines. They
// carry the same names as the main library's, so they are hidden: in one
// process each library keeps reaching its own.
#include <cstdint>

#define CNA_INTERNAL __attribute__((visibility("hidden")))

extern "C" {

struct zvRTimeValue {
  std::int32_t seconds;
  std::int32_t nanoseconds;
};

CNA_INTERNAL void LogError(const char* unit, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
CNA_INTERNAL void LogWarning(const char* unit, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
CNA_INTERNAL void LogInfo(const char* unit, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
CNA_INTERNAL void LogDebug(const char* unit, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Levels 1 information, 2 warning, 3 error, 100 debug.
CNA_INTERNAL void TCLILogMessage(std::int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
CNA_INTERNAL void* ProfilerEnterFunction(const char* name);
CNA_INTERNAL void ProfilerExitFunction(const char* name);
CNA_INTERNAL void ProfilerExitFunction2(const char* name, int status);

CNA_INTERNAL char* cnaGetTimeStamp(char* buf, std::uint32_t capacity);
CNA_INTERNAL zvRTimeValue* zvRTime(zvRTimeValue* t);
CNA_INTERNAL zvRTimeValue* zvIncRTime(zvRTimeValue* t, std::int32_t ms);
CNA_INTERNAL std::int32_t zvCompRTime(const zvRTimeValue* a, const zvRTimeValue* b);
CNA_INTERNAL std::int32_t zvMSDiffRTime(const zvRTimeValue* a, const zvRTimeValue* b);

}  // extern "C"

namespace cna::log {

// Threshold: a line of a level is written only while the trace level is at
// most its limit (error 3, warning 2, info 1, debug 0).
CNA_INTERNAL std::int32_t trace_level();
CNA_INTERNAL void set_trace_level(std::int32_t level);
// 0, 1 null, 2 too long, 12 cannot be opened, 21 lock failure.
CNA_INTERNAL std::uint32_t set_trace_file(const char* name);
// Back to the first state: level 5, no file.
CNA_INTERNAL void reset();

}  // namespace cna::log

#define CNA_ERROR(...) LogError(__FILE__, __LINE__, __VA_ARGS__)
#define CNA_WARN(...) LogWarning(__FILE__, __LINE__, __VA_ARGS__)
#define CNA_DEBUG(...) LogDebug(__FILE__, __LINE__, __VA_ARGS__)
