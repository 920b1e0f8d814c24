/*
 * Routes the engine's console text by a set of shared mode flags. Report lines and fragments go
 * first to an installed taker, then to g_fp or, without one, to stdout. Debug notes and typed
 * messages bypass the taker. The flags and the taker are plain globals without a lock, so a change
 * affects the next call of every printer.
 */
#include "core/print.h"

#include <cstdarg>
#include <ctime>

#include "core/logmessage.h"
#include "zv/clock.h"

namespace {

// "%b %d %H:%M:%S %p " of the local time: the stamp of system-log lines.
void log_time_stamp(char* out, std::size_t size) {
  std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  std::tm local{};
  localtime_r(&now, &local);
  // strftime leaves the buffer's contents unspecified when it returns 0, so it is emptied to stay
  // a valid string.
  if (std::strftime(out, size, "%b %d %H:%M:%S %p ", &local) == 0) out[0] = '\0';
}

std::FILE* console() { return g_fp != nullptr ? g_fp : stdout; }

zvcore::ConsoleLineTaker g_taker = nullptr;

}  // namespace

namespace zvcore {

ConsoleLineTaker set_console_line_taker(ConsoleLineTaker taker) {
  // Handing back the old taker lets a caller reinstall it when done, so takers can nest.
  const ConsoleLineTaker previous = g_taker;
  g_taker = taker;
  return previous;
}

}  // namespace zvcore

extern "C" {

FILE* g_fp = nullptr;
int bSilent = 0;
int bSysLog = 0;
int bXmlOutPut = 0;
int bXmlOutPut2 = 0;

int tcfxPrint(const char* text) {
  if (text == nullptr) return 0;
  // The taker comes before the silent checks, so it receives lines even in silent mode.
  if (g_taker != nullptr && g_taker(text)) return 0;
  std::FILE* out = console();
  if (g_fp == nullptr && bSilent) return 0;
  if (bSysLog) {
    char stamp[128];
    log_time_stamp(stamp, sizeof stamp);
    return std::fprintf(out, "%s: %s\n", stamp, text);
  }
  // Silent output gets this far only with g_fp set; a silent line is thus written only when both
  // g_fp and bSysLog are set.
  if (bSilent) return 0;
  return std::fprintf(out, "%s\n", text);
}

int tcfxDiagnosticsPrint(const char* text) {
  if (text == nullptr) return 0;
  // The pieces of a line pass the taker too: an XML document must not be
  // preceded by a line break a test prints as it ends.
  if (g_taker != nullptr && g_taker(text)) return 0;
  std::FILE* out = console();
  if (g_fp == nullptr && bSilent) return 0;
  // An output file gets each piece on its own line, even in silent mode; the plain console gets no
  // line break.
  if (g_fp != nullptr || bSysLog) return std::fprintf(out, "%s\n", text);
  if (bSilent) return 0;
  return std::fprintf(out, "%s", text);
}

int debugPrint(int level, const char* format, ...) {
  if (format == nullptr) return 0;
  char stamp[128];
  log_time_stamp(stamp, sizeof stamp);
  char text[256] = {0};
  va_list ap;
  va_start(ap, format);
  // Text beyond 255 characters is cut off.
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (level > 2 || bSilent) return 0;
  return std::fprintf(console(), "%s: %s\n", stamp, text);
}

int PrintMessage(int level, const char* text) {
  if (text == nullptr) return 0;
  std::FILE* out = g_fp != nullptr ? g_fp : (level == 3 ? stderr : stdout);
  if (bSilent && !bSysLog) return 0;
  if (level == 0) return std::fprintf(out, "%s", text);
  if (level == 3) return std::fprintf(out, "%s: %s", TCLITranslateMessageTypeToString(level), text);
  // XML mode drops typed messages here, but levels 0 and 3 have already been printed above.
  if (level == 100 || bXmlOutPut) return 0;
  return std::fprintf(out, "%s: %s", TCLITranslateMessageTypeToString(level), text);
}

int TcliPrint(int level, const char* format, ...) {
  char text[256] = {0};
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return PrintMessage(level, text);
}

int GetDisplayMode(void) { return bSilent; }

int SetDisplayMode(int mode) {
  bSilent = mode == 1 ? 1 : 0;
  return bSilent;
}

}  // extern "C"
