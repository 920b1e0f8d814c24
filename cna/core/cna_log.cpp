// The library's trace. Unlike the main library's message file, its level is
// a threshold and its file takes the composed text alone, one append-mode
// open per line so the file may be moved between lines.
#include "cna_log.h"

#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "zv/safefile.h"

namespace {

// Counts the terminator, so the longest trace file name is 127 characters; set_trace_file refuses
// longer ones with 2 instead of cutting them.
constexpr std::size_t kPathSize = 128;
constexpr std::size_t kMessageSize = 1024;
// The trace may show what the adapter was told: for its owner alone.
constexpr mode_t kTraceMode = 0600;

// Guards g_path alone. The level is atomic and is read without this lock.
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
// The highest limit a log call passes is 3, so at 5 none of them writes. Profiler lines don't
// consult the level and need only a path.
std::atomic<std::int32_t> g_level{5};
char g_path[kPathSize] = "";

// One open profiler call. The frames form a per-thread linked list with the innermost call on top,
// so no lock is needed.
struct Frame {
  char name[128];
  zvRTimeValue entered;
  Frame* below;
};
// Each thread brackets its own calls.
thread_local Frame* t_stack = nullptr;

void write_line(const char* text) {
  char path[kPathSize];
  if (pthread_mutex_lock(&g_mutex) != 0) return;
  // The path is copied out so that the file is opened and written without holding the mutex. An
  // empty path means no trace file is set, and the line is dropped.
  std::memcpy(path, g_path, sizeof path);
  pthread_mutex_unlock(&g_mutex);
  if (path[0] == '\0') return;
  if (std::strcmp(path, "stderr") == 0) {
    std::fprintf(stderr, "%s\n", text);
    return;
  }
  if (std::FILE* f = zv::fopen_append(path, kTraceMode)) {
    std::fprintf(f, "%s\n", text);
    std::fclose(f);
  }
}

const char* unit_name(const char* unit) {
  const char* slash = std::strrchr(unit, '/');
  return slash != nullptr ? slash + 1 : unit;
}

// The stamp and the unit's prefix around the caller's format, expanded.
void compose(char (&out)[kMessageSize], const char* unit, int line, const char* format, va_list args) {
  char stamp[13];
  cnaGetTimeStamp(stamp, sizeof stamp);
  int need = unit != nullptr ? std::snprintf(nullptr, 0, "%s:%s(%04d):%s", stamp, unit_name(unit), line, format)
                             : std::snprintf(nullptr, 0, "%s:%s", stamp, format);
  char* prefixed = need < 0 ? nullptr : static_cast<char*>(std::calloc(static_cast<std::size_t>(need) + 1, 1));
  if (prefixed == nullptr) {
    std::snprintf(out, sizeof out, "%s", "cnaReFormat Failed");
    return;
  }
  if (unit != nullptr)
    std::snprintf(prefixed, static_cast<std::size_t>(need) + 1, "%s:%s(%04d):%s", stamp, unit_name(unit), line, format);
  else
    std::snprintf(prefixed, static_cast<std::size_t>(need) + 1, "%s:%s", stamp, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // Text beyond 1023 characters is cut, and the result is still terminated.
  std::vsnprintf(out, sizeof out, prefixed, args);
#pragma GCC diagnostic pop
  std::free(prefixed);
}

void log_at(std::int32_t limit, const char* unit, int line, const char* format, va_list args) {
  // With the level at 2, warnings (limit 2) and errors (limit 3) pass, while information (1) and
  // debug (0) stop here before any formatting.
  if (g_level > limit) return;
  char message[kMessageSize];
  compose(message, unit, line, format, args);
  write_line(message);
}

void profile_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void profile_line(const char* format, ...) {
  char text[kMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char message[kMessageSize];
  char stamp[13];
  cnaGetTimeStamp(stamp, sizeof stamp);
  // The 1000-character cap leaves room for the 12-character stamp, the colon and the terminator
  // within 1024 bytes.
  std::snprintf(message, sizeof message, "%s:%.1000s", stamp, text);
  write_line(message);
}

// Pops this thread's frames until one bears the name. With A, B and C entered, an exit from A
// reports C once as the unexpected top, discards C and B, then prints A's time. A name that is not
// there empties the whole stack.
void exit_walk(const char* name, const int* status) {
  bool reported = false;
  while (t_stack != nullptr) {
    Frame* top = t_stack;
    if (std::strcmp(top->name, name) == 0) {
      zvRTimeValue now{};
      zvRTime(&now);
      int ms = zvMSDiffRTime(&now, &top->entered);
      if (status != nullptr)
        profile_line("PROFILER EXIT FUNCTION %s %d ms  status=%d", name, ms, *status);
      else
        profile_line("PROFILER EXIT FUNCTION %s %d ms", name, ms);
      t_stack = top->below;
      delete top;
      return;
    }
    if (!reported) {
      profile_line("PROFILER ERROR - %s expected at top of stack, %s found instead", name, top->name);
      reported = true;
    }
    t_stack = top->below;
    delete top;
  }
  profile_line("PROFILER ERROR - %s not found in stack", name);
}

}  // namespace

extern "C" {

// Must expand inside the variadic function itself, since va_start needs its last named parameter;
// it relies on the parameter names unit, line and format.
#define CNA_LOG_AT(limit)              \
  va_list args;                        \
  va_start(args, format);              \
  log_at(limit, unit, line, format, args); \
  va_end(args)

void LogError(const char* unit, int line, const char* format, ...) { CNA_LOG_AT(3); }
void LogWarning(const char* unit, int line, const char* format, ...) { CNA_LOG_AT(2); }
void LogInfo(const char* unit, int line, const char* format, ...) { CNA_LOG_AT(1); }
void LogDebug(const char* unit, int line, const char* format, ...) { CNA_LOG_AT(0); }

void TCLILogMessage(std::int32_t level, const char* format, ...) {
  // Anything other than 1, 2 or 3, including 100, counts as debug with limit 0.
  std::int32_t limit = level == 1 ? 1 : level == 2 ? 2 : level == 3 ? 3 : 0;
  va_list args;
  va_start(args, format);
  log_at(limit, nullptr, 0, format, args);
  va_end(args);
}

// The returned frame still belongs to the thread's stack and is deleted by the matching exit, so
// the caller must not free it. The enter line is written even when the allocation fails.
void* ProfilerEnterFunction(const char* name) {
  Frame* f = new (std::nothrow) Frame{};
  profile_line("PROFILER ENTER FUNCTION %s", name != nullptr ? name : "");
  if (f == nullptr) return nullptr;
  std::snprintf(f->name, sizeof f->name, "%s", name != nullptr ? name : "");
  // Taken after the enter line is written, so that write is not counted in the call's time.
  zvRTime(&f->entered);
  f->below = t_stack;
  t_stack = f;
  return f;
}

void ProfilerExitFunction(const char* name) { exit_walk(name != nullptr ? name : "", nullptr); }
void ProfilerExitFunction2(const char* name, int status) { exit_walk(name != nullptr ? name : "", &status); }

char* cnaGetTimeStamp(char* buf, std::uint32_t capacity) {
  if (buf == nullptr || capacity == 0) return nullptr;
  buf[0] = '\0';
  timeval tv{};
  // The stamp HH:MM:SS.mmm takes 12 characters plus the terminator. A smaller buffer gets an empty
  // string.
  if (capacity > 12 && gettimeofday(&tv, nullptr) == 0) {
    std::tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    std::snprintf(buf, capacity, "%02d:%02d:%02d.%3.3lu", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long>(tv.tv_usec / 1000));
  }
  return buf;
}

zvRTimeValue* zvRTime(zvRTimeValue* t) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  t->seconds = static_cast<std::int32_t>(tv.tv_sec);
  // Cut to whole milliseconds: 123456 microseconds become 123000000 nanoseconds.
  t->nanoseconds = static_cast<std::int32_t>(tv.tv_usec / 1000) * 1000000;
  return t;
}

zvRTimeValue* zvIncRTime(zvRTimeValue* t, std::int32_t ms) {
  // 5 s 900 ms plus 250 ms gives a total of 1150, hence 6 s 150 ms. Any part below a millisecond
  // is dropped.
  std::int64_t total = t->nanoseconds / 1000000 + static_cast<std::int64_t>(ms);
  t->seconds = static_cast<std::int32_t>(t->seconds + total / 1000);
  t->nanoseconds = static_cast<std::int32_t>((total % 1000) * 1000000);
  // A negative step can leave a negative remainder: 5 s 100 ms minus 250 ms gives -150 ms, and
  // borrowing a second makes it 4 s 850 ms.
  if (t->nanoseconds < 0) {
    t->seconds -= 1;
    t->nanoseconds += 1000000000;
  }
  return t;
}

// Only the sign is meaningful, as the size is in seconds or in nanoseconds depending on which
// field differs.
std::int32_t zvCompRTime(const zvRTimeValue* a, const zvRTimeValue* b) {
  return a->seconds != b->seconds ? a->seconds - b->seconds : a->nanoseconds - b->nanoseconds;
}

// The later time goes first: 6 s 150 ms against 5 s 900 ms is 1000 - 750 = 250.
std::int32_t zvMSDiffRTime(const zvRTimeValue* a, const zvRTimeValue* b) {
  return (a->seconds - b->seconds) * 1000 + (a->nanoseconds - b->nanoseconds) / 1000000;
}

}  // extern "C"

namespace cna::log {

std::int32_t trace_level() { return g_level; }
void set_trace_level(std::int32_t level) { g_level = level; }

std::uint32_t set_trace_file(const char* name) {
  if (name == nullptr) return 1;
  if (std::strlen(name) >= kPathSize) return 2;
  if (std::strcmp(name, "stderr") != 0) {
    // The file must take a line before it becomes the trace file; a link,
    // FIFO or device at the name never does.
    std::FILE* f = zv::fopen_append(name, kTraceMode);
    if (f == nullptr) return 12;
    char stamp[13];
    std::fprintf(f, "%s:trace file opened\n", cnaGetTimeStamp(stamp, sizeof stamp));
    std::fclose(f);
  }
  // Reached only once the name has proved usable, so a refused name leaves the earlier trace file
  // in place.
  if (pthread_mutex_lock(&g_mutex) != 0) return 21;
  std::snprintf(g_path, sizeof g_path, "%s", name);
  pthread_mutex_unlock(&g_mutex);
  return 0;
}

// Profiler frames are left alone, since each thread holds its own.
void reset() {
  pthread_mutex_lock(&g_mutex);
  g_path[0] = '\0';
  pthread_mutex_unlock(&g_mutex);
  g_level = 5;
}

}  // namespace cna::log
