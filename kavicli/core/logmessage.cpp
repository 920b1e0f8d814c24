#include "core/logmessage.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "core/ossimpl.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "zv/clock.h"

namespace {

void close_file(std::FILE*& f) {
  if (f != nullptr) std::fclose(f);
  f = nullptr;
}

// Closes what the handle holds and opens the named file in its place:
// 0, or 1 for a null mode or a failed open.
int reopen(std::FILE*& f, const char* name, const char* mode) {
  if (mode == nullptr) return 1;
  close_file(f);
  f = zvcore::open_log(name, mode);
  return f != nullptr ? 0 : 1;
}

// Stamp of the trace file name: the local time of the call.
void trace_stamp(char* out, std::size_t size, const char* format) {
  std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  std::tm local{};
  localtime_r(&now, &local);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (std::strftime(out, size, format, &local) == 0) out[0] = '\0';
#pragma GCC diagnostic pop
}

}  // namespace

namespace zvcore {

std::FILE* open_log(const char* path, const char* mode) {
  if (mode == nullptr || (mode[0] != 'a' && mode[0] != 'w')) return nullptr;
  // Through the core's open seam, always appending: writers that share the
  // file never write over each other.
  std::FILE* f = open_file(path, "a");
  if (f == nullptr) return nullptr;
  // Appending to an emptied file writes from its start, as "w" would.
  if (mode[0] == 'w' && ftruncate(fileno(f), 0) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace zvcore

extern "C" {

int g_CoreEnableDebugMessage = 0;
char g_LogFileName[256] = "";
char g_TraceFileName[256] = "";
FILE* g_tfp = nullptr;
int bEnableTraceFile = 0;

int TCLILogMessage(int level, const char* format, ...) {
  if (!g_CoreEnableDebugMessage || format == nullptr) return 0;
  char text[256] = {0};
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return TCLIOSSLogMessage(level, text);
}

int TCLIMenuLogMessage(int level, const char* format, ...) {
  if (format == nullptr) return 0;
  if (level == 100 && !g_CoreEnableDebugMessage) return 0;
  char* text = static_cast<char*>(CoreZMalloc(512));
  if (text == nullptr) return 0;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, 512, format, ap);
  va_end(ap);
  int n;
  if (level == 0)
    n = std::fprintf(stdout, "%s", text);
  else
    n = std::fprintf(stdout, "%s: %s", TCLITranslateMessageTypeToString(level), text);
  CoreFree(text);
  return n;
}

const char* TCLITranslateMessageTypeToString(int level) {
  switch (level) {
    case 1: return "Info";
    case 2: return "Warning";
    case 3: return "Error";
    case 100: return "Debug";
    default: return "Unknown";
  }
}

int SetLogFileName(const char* path) {
  if (path != nullptr) {
    std::memset(g_LogFileName, 0, sizeof g_LogFileName);
    std::snprintf(g_LogFileName, sizeof g_LogFileName, "%s", path);
  }
  return static_cast<int>(std::strlen(g_LogFileName));
}

char* GetLogFileName(void) { return g_LogFileName; }

int TCLIInitializeLogFile(const char* mode) { return reopen(g_fp, g_LogFileName, mode); }

void TCLIUnInitializeLogFile(void) { close_file(g_fp); }

int SetCoreEnableDebugMessage(int value) {
  g_CoreEnableDebugMessage = value;
  return value;
}

int GetCoreEnableDebugMessage(void) { return g_CoreEnableDebugMessage; }

int SetAppTraceFileName(void) {
  std::memset(g_TraceFileName, 0, sizeof g_TraceFileName);
  const char* config = TCLIGetConfigFileName();
  std::FILE* prefs = TCLIOpenPreferenceFile(config, 0);
  if (prefs == nullptr) {
    TCLILogMessage(2, "Unable to open preference file (%s).", config);
    return -1;
  }
  const char* value = PrefGetProperty(prefs, "node.app.messages.trace.file");
  if (value == nullptr) {
    bEnableTraceFile = 0;
    std::fclose(prefs);
    return -1;
  }
  char name[256];
  char stamp[64];
  // The time goes before the extension of the file's own name: one taken
  // from a folder's name would put the trace in another folder.
  const char* dot = zvcore::extension_dot(value);
  int length = 0;
  if (dot != nullptr) {
    trace_stamp(stamp, sizeof stamp, "%m%d%Y%H%M%S.");
    length = std::snprintf(name, sizeof name, "%.*s%s%s", static_cast<int>(dot - value + 1), value, stamp, dot + 1);
  } else {
    trace_stamp(stamp, sizeof stamp, ".%m%d%Y%H%M%S.log");
    length = std::snprintf(name, sizeof name, "%s%s", value, stamp);
  }
  std::fclose(prefs);
  // A name that does not fit is no trace file: a cut one would name another.
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) {
    bEnableTraceFile = 0;
    TCLILogMessage(2, "The trace file name of %s is longer than %zu characters.", config, sizeof name - 1);
    return -1;
  }
  bEnableTraceFile = 1;
  std::snprintf(g_TraceFileName, sizeof g_TraceFileName, "%s", name);
  return 0;
}

int TCLIInitializeTraceFile(const char* mode) { return reopen(g_tfp, g_TraceFileName, mode); }

void TCLIUnInitializeTraceFile(void) { close_file(g_tfp); }

}  // extern "C"
