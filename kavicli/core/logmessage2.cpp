/*
 * Builds log lines and appends them to the file named in messagesfile, which is opened and closed
 * again for each line. The unit loggers test gTraceLevel, put a time and source position in front
 * of the caller's format and pass the expanded text through LogMessage to OSSLogMessage2. Profiler
 * lines enter at LogMessage and skip that test. Until messagesfile holds a name, as
 * InitializeLogMessageFile gives it, lines are dropped without an error. A stack of frames per
 * thread pairs profiler entries with exits and supplies the start time for the elapsed
 * milliseconds.
 */
#include "core/logmessage2.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

#include "core/logmessage.h"
#include "core/ossimpl.h"

namespace {

// The profiler stack is per thread: unified-API calls on several threads
// would otherwise pop each other's frames. Frames still open when their
// thread ends go with it.
struct ProfilerStack {
  PROFILER_FRAME* top = nullptr;
  ~ProfilerStack() {
    while (top != nullptr) {
      PROFILER_FRAME* below = top->below;
      std::free(top);
      top = below;
    }
  }
};
thread_local ProfilerStack profiler_stack;

void unit_log(int type, const char* unit, int line, const char* format, va_list ap) ZV_PRINTF(4, 0);

void unit_log(int type, const char* unit, int line, const char* format, va_list ap) {
  char message[1024] = {0};
  char* prefixed = zuapiReFormat(unit, line, format);
  if (prefixed != nullptr) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(message, sizeof message, prefixed, ap);
#pragma GCC diagnostic pop
    std::free(prefixed);
  } else {
    // Without memory for the prefixed format the caller's text is given up, but a line still shows
    // that something was logged.
    std::snprintf(message, sizeof message, "%s", "zuapiReFormat Failed");
  }
  // The expanded text goes in as an argument, so a percent sign in it is not taken for a
  // conversion a second time.
  LogMessage(type, "%s", message);
}

// The stack must not be empty: top is read without a test, and profiler_exit checks it before each
// call.
void pop_frame() {
  PROFILER_FRAME* top = profiler_stack.top;
  profiler_stack.top = top->below;
  std::free(top);
}

// Unwinds to the nearest frame of that name. With A, B and C open and C on top, an exit for A logs
// one error naming C, drops C and B, then logs A's time. A name that is not there, or a null one,
// empties the thread's whole stack and ends in the "not found" line.
void profiler_exit(const char* name, bool with_status, int status) {
  bool reported = false;
  while (profiler_stack.top != nullptr) {
    PROFILER_FRAME* top = profiler_stack.top;
    if (name != nullptr && std::strcmp(top->name, name) == 0) {
      ZV_RTIME now{};
      zvRTime(&now);
      int ms = zvMSDiffRTime(&now, &top->entry);
      if (with_status)
        LogMessage(200, "PROFILER EXIT FUNCTION %s %d ms  status=%d", name, ms, status);
      else
        LogMessage(200, "PROFILER EXIT FUNCTION %s %d ms", name, ms);
      pop_frame();
      return;
    }
    if (!reported) {
      // Logged before the pop, because top->name lies inside the frame that pop_frame frees.
      LogMessage(200, "PROFILER ERROR - %s expected at top of stack, %s found instead", name != nullptr ? name : "",
                 top->name);
      reported = true;
    }
    pop_frame();
  }
  LogMessage(200, "PROFILER ERROR - %s not found in stack", name != nullptr ? name : "");
}

}  // namespace

extern "C" {

// The value 8 has none of the bits 0x1, 0x2 and 0x4, so at this setting LogInfo, LogWarning and
// LogError return early while LogDebug writes.
int gTraceLevel = 8;
char messagesfile[512] = "";
char oldmessagesfile[512] = "";

// A mask of 0 means the level is not consulted. The test comes before va_start, so a filtered call
// costs no formatting.
#define ZV_UNIT_LOG(fn, mask, type)                               \
  void fn(const char* unit, int line, const char* format, ...) { \
    if ((mask) != 0 && (gTraceLevel & (mask)) == 0) return;       \
    va_list ap;                                                   \
    va_start(ap, format);                                         \
    unit_log(type, unit, line, format, ap);                       \
    va_end(ap);                                                   \
  }

ZV_UNIT_LOG(LogError, 0x4, 3)
ZV_UNIT_LOG(LogWarning, 0x2, 2)
ZV_UNIT_LOG(LogInfo, 0x1, 1)
ZV_UNIT_LOG(LogDebug, 0, 100)

int LogMessage(int type, const char* format, ...) {
  // Longer text is cut to 511 characters, including what unit_log prepared in its larger buffer.
  char text[512] = {0};
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return OSSLogMessage2(type, text);
}

// Returns 1 whether or not the line was written, so the result tells a caller nothing about the
// log. Opening by name each time lets logging go on in a new file after RenameLogFile has moved
// the old one.
int OSSLogMessage2(int type, const char* text) {
  if (messagesfile[0] == '\0') return 1;
  std::FILE* f = zvcore::open_log(messagesfile, "a");
  if (f == nullptr) return 1;
  std::fprintf(f, "%s: %s\n", TranslateMessageTypeToString(type), text != nullptr ? text : "");
  std::fclose(f);
  return 1;
}

int TCLIOSSLogMessage(int type, const char* text) { return OSSLogMessage2(type, text); }

const char* TranslateMessageTypeToString(int type) {
  switch (type) {
    case 1: return "Info";
    case 2: return "Warning";
    case 3: return "Error";
    case 100: return "Debug";
    case 200: return "Profile";
    default: return "Unknown";
  }
}

// The stamp takes 12 characters and a terminator, so a capacity of 12 or less gives an empty
// string. Microseconds are cut to milliseconds: 45678 becomes "045".
char* zuapiGetTimeStamp(char* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0) return nullptr;
  buffer[0] = '\0';
  timeval now{};
  if (capacity <= 12 || gettimeofday(&now, nullptr) != 0) return buffer;
  std::time_t secs = now.tv_sec;
  std::tm local{};
  localtime_r(&secs, &local);
  char hms[16];
  std::strftime(hms, sizeof hms, "%H:%M:%S", &local);
  std::snprintf(buffer, capacity, "%8.8s.%3.3lu", hms, static_cast<unsigned long>(now.tv_usec / 1000));
  return buffer;
}

char* zuapiReFormat(const char* unit, int line, const char* format) {
  char stamp[13];
  zuapiGetTimeStamp(stamp, sizeof stamp);
  if (format == nullptr) format = "";
  // The 2 pays for the colon after the stamp and the terminating zero.
  std::size_t size = std::strlen(stamp) + std::strlen(format) + 2;
  const char* base = nullptr;
  if (unit != nullptr) {
    const char* slash = std::strrchr(unit, '/');
    base = slash != nullptr ? slash + 1 : unit;
    size += std::strlen(base) + 16;  // "(", up to 11 digits, "):"
  }
  char* out = static_cast<char*>(std::calloc(size, 1));
  if (out == nullptr) return nullptr;
  if (base != nullptr)
    std::snprintf(out, size, "%s:%s(%04d):%s", stamp, base, line, format);
  else
    std::snprintf(out, size, "%s:%s", stamp, format);
  return out;
}

void InitializeLogMessageFile(void) {
  std::snprintf(messagesfile, sizeof messagesfile, "%s", "/var/log/zuapi.log");
  std::snprintf(oldmessagesfile, sizeof oldmessagesfile, "%s", "/var/log/zuapi_prev.log");
}

// Both paths are mapped before anything is touched, so a path that does not fit leaves both files
// alone. The previous file is removed first and is gone even when there is no current one, a case
// that counts as success.
int RenameLogFile(const char* current, const char* previous) {
  if (current == nullptr || previous == nullptr) return -1;
  char cur[zvcore::kPathMax];
  char prev[zvcore::kPathMax];
  if (zvcore::map_path(current, cur, sizeof cur) == nullptr || zvcore::map_path(previous, prev, sizeof prev) == nullptr)
    return -1;
  std::remove(prev);
  if (std::rename(cur, prev) != 0) return errno == ENOENT ? 0 : -1;
  return 0;
}

void OpenCoreMessagesFile(void) {
  std::FILE* f = zvcore::open_log(messagesfile, "w");
  if (f != nullptr) std::fclose(f);
}

int IsFileSizeWithinLimit(const char* path, long limit) {
  if (path == nullptr) return 1;
  char mapped[zvcore::kPathMax];
  struct stat st{};
  // A file that cannot be examined holds nothing yet, so it is within any limit.
  if (zvcore::map_path(path, mapped, sizeof mapped) == nullptr || stat(mapped, &st) != 0) return 1;
  // The limit itself is outside: with a limit of 1000, a file of 999 bytes passes and one of 1000
  // does not.
  return st.st_size < static_cast<off_t>(limit) ? 1 : 0;
}

// The returned frame stays on the thread's stack and is freed by the matching exit, so the caller
// must not free it.
PROFILER_FRAME* ProfilerEnterFunction(const char* name) {
  PROFILER_FRAME* frame = static_cast<PROFILER_FRAME*>(std::calloc(1, sizeof(PROFILER_FRAME)));
  LogMessage(200, "PROFILER ENTER FUNCTION %s", name != nullptr ? name : "");
  if (frame == nullptr) return nullptr;
  std::snprintf(frame->name, sizeof frame->name, "%s", name != nullptr ? name : "");
  zvRTime(&frame->entry);
  frame->below = profiler_stack.top;
  profiler_stack.top = frame;
  return frame;
}

void ProfilerExitFunction(const char* name) { profiler_exit(name, false, 0); }

void ProfilerExitFunction2(const char* name, int status) { profiler_exit(name, true, status); }

}  // extern "C"
