// The switch library's trace: lines filtered by one global level, written to
// standard output or appended to a trace file opened anew for every line (so
// the file can be removed or rotated at any time), and message dumps.
#include "zsw_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zv/clock.h"

namespace {

std::atomic<int> g_trace_level{ZSW_TRACE_NONE};
std::mutex g_file_mutex;
char g_trace_file[64] = "";

const char* label(int level) {
  switch (level) {
    case ZSW_TRACE_ERRS: return "[ERROR]  ";
    case ZSW_TRACE_WARNINGS: return "[WARNING]";
    case ZSW_TRACE_INFO: return "[INFO]   ";
    case ZSW_TRACE_MSGS: return "[MSG]    ";
    default: return "         ";
  }
}

// The trace holds what the library did, so it is the owner's alone: created
// 0600, only appended to, and never reached through a link.
int open_trace(const char* name) {
  return open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::string current_file() {
  std::lock_guard<std::mutex> hold(g_file_mutex);
  return g_trace_file;
}

// Writes text whole to the trace file, or to standard output without one.
void emit(const std::string& text) {
  const std::string file = current_file();
  if (file.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  const int fd = open_trace(file.c_str());
  if (fd < 0) return;  // the line is lost, the caller goes on
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  close(fd);
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void mask(std::vector<std::uint8_t>& m, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < m.size(); ++i) m[i] = '*';
}

// Secrets never reach the trace: the login and user-account bodies of the
// utility messages, and the part after a secret's name in an attribute
// command. The dump keeps its shape; masked bytes show as "*".
void redact(std::vector<std::uint8_t>& m) {
  if (m.size() < 20 || m[0] != 0x11 || m[1] != 0x00) return;
  const std::size_t end = m.size() >= 24 ? m.size() - 4 : m.size();
  const unsigned command = (unsigned{m[8]} << 8) | m[9];
  if (command == 0x30) {
    const std::uint32_t sub = be32(&m[16]);
    if (sub == 1282 || (sub >= 1285 && sub <= 1287)) mask(m, 20, end);
    return;
  }
  if (command < 0x400 || command > 0x402) return;
  static constexpr std::string_view kSecretNames[] = {"Password", "AddUser", "Secret", "Comm"};
  std::size_t start = 16;
  while (start < end) {
    std::size_t stop = start;
    while (stop < end && m[stop] != ';' && m[stop] != 0) ++stop;
    const std::string_view command_text(reinterpret_cast<const char*>(&m[start]), stop - start);
    std::size_t from = std::string_view::npos;
    for (std::string_view name : kSecretNames) {
      const std::size_t at = command_text.find(name);
      if (at != std::string_view::npos && at + name.size() < from) from = at + name.size();
    }
    if (from != std::string_view::npos) mask(m, start + from, stop);
    start = stop + 1;
  }
}

}  // namespace

namespace {
// Set on a thread that moves bulk data: it traces nothing, the others keep
// the global level.
thread_local bool t_quiet = false;
}  // namespace

void zsw_traceQuietThisThread(int quiet) { t_quiet = quiet != 0; }

int zsw_traceLevel(void) { return t_quiet ? ZSW_TRACE_NONE : g_trace_level.load(std::memory_order_relaxed); }

void zsw_traceSetLevel(ZSW_TRACELEVEL_T level) { g_trace_level.store(level); }

void zsw_traceGetLevel(ZSW_TRACELEVEL_T* level) {
  if (level != nullptr) *level = static_cast<ZSW_TRACELEVEL_T>(g_trace_level.load());
}

int zsw_traceSetFile(const char* fileName) {
  std::lock_guard<std::mutex> hold(g_file_mutex);
  g_trace_file[0] = '\0';
  if (fileName == nullptr || fileName[0] == '\0') return 0;
  if (std::strlen(fileName) >= sizeof g_trace_file) return -1;
  const int fd = open_trace(fileName);
  if (fd < 0) return -1;
  char stamp[16];
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%s Trace File Opened\n", zsw_timestamp(stamp));
  const bool written = n > 0 && write(fd, line, static_cast<std::size_t>(n)) == n;
  close(fd);
  if (!written) return -1;
  std::memcpy(g_trace_file, fileName, std::strlen(fileName) + 1);
  return 0;
}

char* zsw_timestamp(char* buf) {
  const std::int64_t ms = zv::wall_ms();
  const time_t seconds = static_cast<time_t>(ms / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  char clock_text[16];
  std::strftime(clock_text, sizeof clock_text, "%H:%M:%S", &local);
  std::snprintf(buf, 13, "%8.8s.%3.3lu", clock_text, static_cast<unsigned long>(ms % 1000));
  return buf;
}

char* zsw_sprintf(const char* format, ...) {
  thread_local char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

void zsw__trace(int level, const char* function, const char* text) {
  if (t_quiet || g_trace_level.load(std::memory_order_relaxed) < level) return;
  char stamp[16];
  std::string line = zsw_timestamp(stamp);
  line += ' ';
  line += label(level);
  line += ' ';
  line += function != nullptr ? function : "";
  line += ": ";
  line += text != nullptr ? text : "";
  line += '\n';
  emit(line);
}

void zsw__trace_msgdump(const std::uint8_t* message, std::size_t length, int incoming) {
  if (t_quiet || g_trace_level.load(std::memory_order_relaxed) != ZSW_TRACE_MSGS) return;
  std::vector<std::uint8_t> copy;
  if (message != nullptr) copy.assign(message, message + length);
  redact(copy);
  char stamp[16];
  zsw_timestamp(stamp);
  const char* direction = incoming ? "[MSG IN] " : "[MSG OUT]";
  std::string out = std::string(stamp) + " " + direction + "\n";
  // Full lines of 16 bytes, then the rest (an empty message still gets one).
  std::size_t offset = 0;
  do {
    char text[70];
    std::memset(text, ' ', 69);
    text[69] = '\0';
    for (std::size_t i = 0; i < 16 && offset + i < copy.size(); ++i) {
      const std::uint8_t b = copy[offset + i];
      static const char kHex[] = "0123456789abcdef";
      text[i * 3] = kHex[b >> 4];
      text[i * 3 + 1] = kHex[b & 0xF];
      text[50 + i] = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '*';
    }
    char line[128];
    std::snprintf(line, sizeof line, "%s %s %4.4i) %s\n", stamp, direction, static_cast<int>(offset), text);
    out += line;
    offset += 16;
  } while (offset < copy.size());
  out += "\n" + std::string(stamp) + " " + direction + "\n";
  emit(out);
}
