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
#include <utility>
#include <vector>

#include "zv/clock.h"
#include "zv/safefile.h"
#include "zv/secret.h"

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
// 0600, only appended to, and never reached through a link nor into a FIFO or
// device.
int open_trace(const char* name) { return zv::open_append(name, 0600); }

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

constexpr std::size_t kHeader = 16, kTrailer = 4;
constexpr unsigned kCodeLoad = 0x0E, kCodeLoadHead = 24;
constexpr std::uint8_t kSection[] = {0xC2, 0xA7};

void mask(std::vector<std::uint8_t>& m, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < m.size(); ++i) m[i] = '*';
}

unsigned commandOf(const std::uint8_t* f) { return (unsigned{f[8]} << 8) | f[9]; }

// The frame starting at `at` when a whole one is there: its length, else 0.
std::size_t frameAt(const std::uint8_t* m, std::size_t size, std::size_t at) {
  if (size - at < kHeader + kTrailer || m[at] != 0x11 || m[at + 1] != 0x00) return 0;
  const std::size_t length = kHeader + ((std::size_t{m[at + 10]} << 8) | m[at + 11]);
  return length >= kHeader + kTrailer && length <= size - at ? length : 0;
}

// The SML items of a frame's text, as [begin, end) offsets; a ";" between
// section signs belongs to its item.
std::vector<std::pair<std::size_t, std::size_t>> items(const std::uint8_t* f, std::size_t length) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  const std::size_t end = length - kTrailer;
  std::size_t start = kHeader;
  bool quoted = false;
  for (std::size_t i = kHeader; i <= end; ++i) {
    if (i < end && i + 1 < end && f[i] == kSection[0] && f[i + 1] == kSection[1]) {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (i < end && f[i] != 0 && (f[i] != ';' || quoted)) continue;
    out.emplace_back(start, i);
    if (i == end || f[i] == 0) break;
    start = i + 1;
  }
  return out;
}

// Where the value after a secret's name starts in an attribute or command
// text (the first such name), npos when it names none.
std::size_t secretFrom(std::string_view text) {
  static constexpr std::string_view kSecretNames[] = {"Password", "AddUser", "Secret", "Comm"};
  std::size_t from = std::string_view::npos;
  for (std::string_view name : kSecretNames) {
    const std::size_t found = text.find(name);
    if (found != std::string_view::npos && found + name.size() < from) from = found + name.size();
  }
  return from;
}

// Secrets never reach the trace: the login and user-account bodies of the
// utility messages, the part after a secret's name in an attribute command,
// and a reply's values where its request names a secret. Masked bytes show
// as "*".
void redactFrame(std::vector<std::uint8_t>& m, std::size_t at, std::size_t length, bool incoming,
                 const std::uint8_t* request, std::size_t requestLength) {
  const std::uint8_t* f = m.data() + at;
  const unsigned command = commandOf(f);
  const std::size_t end = at + length - kTrailer;
  if (command == 0x30) {
    if (length >= kHeader + kTrailer + 4) {
      const std::uint32_t sub = be32(f + kHeader);
      if (sub == 1282 || (sub >= 1285 && sub <= 1287)) mask(m, at + kHeader + 4, end);
    }
    return;
  }
  if (command < 0x400 || command > 0x402) return;
  const auto own = items(f, length);
  if (incoming && command != 0x402) {
    // A reply holds values only: what they are follows from the request.
    const std::size_t requestFrame = request != nullptr ? frameAt(request, requestLength, 0) : 0;
    if (requestFrame == 0) {
      mask(m, at + kHeader, end);
      return;
    }
    const auto asked = items(request, requestFrame);
    for (std::size_t k = 0; k < own.size(); ++k) {
      const bool secret =
          k >= asked.size() || secretFrom({reinterpret_cast<const char*>(request) + asked[k].first,
                                           asked[k].second - asked[k].first}) != std::string_view::npos;
      if (secret) mask(m, at + own[k].first, at + own[k].second);
    }
    return;
  }
  for (const auto& [from, to] : own) {
    const std::size_t cut = secretFrom({reinterpret_cast<const char*>(f) + from, to - from});
    if (cut != std::string_view::npos) mask(m, at + from + cut, at + to);
  }
}

// Frame by frame; bytes that are no whole frame cannot be told apart from a
// secret and are masked.
void redact(std::vector<std::uint8_t>& m, bool incoming, const std::uint8_t* request, std::size_t requestLength) {
  std::size_t at = 0;
  while (at < m.size()) {
    const std::size_t length = frameAt(m.data(), m.size(), at);
    if (length == 0) {
      mask(m, at, m.size());
      return;
    }
    redactFrame(m, at, length, incoming, request, requestLength);
    at += length;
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
  // A text may carry what a switch sent: a line end in it would start a
  // line of the switch's making, so control characters show as "*", as in
  // the dumps.
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    line += c < 0x20 || c == 0x7F ? '*' : *p;
  }
  line += '\n';
  emit(line);
}

void zsw__trace_msgdump(const std::uint8_t* message, std::size_t length, int incoming, const std::uint8_t* request,
                        std::size_t requestLength) {
  if (t_quiet || g_trace_level.load(std::memory_order_relaxed) != ZSW_TRACE_MSGS) return;
  std::vector<std::uint8_t> copy;
  if (message != nullptr) copy.assign(message, message + length);
  // A code-load block's image data is no message to read: its header only.
  std::size_t hidden = 0;
  if (copy.size() > kCodeLoadHead && frameAt(copy.data(), copy.size(), 0) == copy.size() &&
      commandOf(copy.data()) == kCodeLoad) {
    hidden = copy.size() - kCodeLoadHead;
    zv::wipe(copy.data() + kCodeLoadHead, hidden);
    copy.resize(kCodeLoadHead);
  } else {
    redact(copy, incoming != 0, request, requestLength);
  }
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
  if (hidden > 0) out += std::string(stamp) + " " + direction + " (" + std::to_string(hidden) + " bytes of image not shown)\n";
  zv::wipe(copy);
  out += "\n" + std::string(stamp) + " " + direction + "\n";
  emit(out);
}
