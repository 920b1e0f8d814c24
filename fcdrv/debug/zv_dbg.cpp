#include "debug/zv_dbg.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zv/clock.h"
#include "zv/paths.h"
#include "zv/safefile.h"
#include "load/zv_api.h"

extern "C" {
std::uint32_t zv_debug = 0;
char zvlog_path[512] = {};
FILE* zvdbg_fp = nullptr;
}

namespace {

constexpr char kDefaultLogPath[] = "/usr/lib/libzvsdm.log";
constexpr std::size_t kMaxDefaultPathCopy = 256;
constexpr std::size_t kScratchSize = 256;
// A line longer than this is written out in pieces.
constexpr unsigned kLineLimit = 250;

// One line buffer per process, shared by all threads (the debug lock keeps
// whole messages apart when it exists).
char g_line[256];
std::uint8_t g_fill = 0;

// Set while this thread is inside one of the writers.
thread_local bool t_in_writer = false;

class WriterScope {
 public:
  WriterScope() { t_in_writer = true; }
  ~WriterScope() { t_in_writer = false; }
  WriterScope(const WriterScope&) = delete;
  WriterScope& operator=(const WriterScope&) = delete;
};

void close_log() {
  if (zvdbg_fp != nullptr) {
    std::fclose(zvdbg_fp);
    zvdbg_fp = nullptr;
  }
}

// The time goes into the file ahead of the buffered text of the line it
// ends, so each line of the file reads "time: text".
void stamp_log(char* scratch) {
  std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  std::tm tm{};
  localtime_r(&now, &tm);
  if (std::strftime(scratch, kScratchSize, "%b %d %T", &tm) == 0) scratch[0] = '\0';
  FILE* fp = zvfcapi_dbg_get_fptr();
  if (fp == nullptr) return;
  std::fputs(scratch, fp);
  std::fputs(": ", fp);
  std::fflush(fp);
  ::sync();
}

std::uint32_t parse_hex_mask(const char* s) {
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  std::uint32_t v = 0;
  for (;; ++s) {
    unsigned d;
    if (*s >= '0' && *s <= '9') {
      d = static_cast<unsigned>(*s - '0');
    } else if (*s >= 'a' && *s <= 'f') {
      d = static_cast<unsigned>(*s - 'a' + 10);
    } else if (*s >= 'A' && *s <= 'F') {
      d = static_cast<unsigned>(*s - 'A' + 10);
    } else {
      return v;
    }
    v = (v << 4) | d;
  }
}

struct DumpLayout {
  std::uint8_t wd_size;
  const char* ruler_left;
  const char* ruler_right;
  unsigned dashes;
  unsigned per_line;
  unsigned column;      // width a value is right-aligned to
  unsigned max_padded;  // values with more digits get no leading spaces
};

constexpr DumpLayout kDumpLayouts[] = {
    {8, " 0    1    2    3    4    5    6    7   ", " 8    9    Ah   Bh   Ch   Dh   Eh   Fh", 78, 16, 2, 2},
    {16, "   0      2      4      6      8", "      Ah     Ch     Eh", 54, 8, 4, 4},
    {32, "       0          4", "          8          Ch", 42, 4, 8, 8},
    {64, "               0", "                  4", 35, 2, 16, 7},
};

unsigned hex_digits(std::uint64_t v) {
  unsigned d = 1;
  while (v >>= 4) ++d;
  return d;
}

std::uint64_t read_item(const unsigned char* p, std::uint8_t wd_size) {
  switch (wd_size) {
    case 8:
      return *p;
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case 32: {
      std::uint32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    default: {
      std::uint64_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

void put_rule(unsigned dashes) {
  for (unsigned i = 0; i < dashes; ++i) zvfcapi_dbg_putc('-');
  zvfcapi_dbg_putc('\n');
}

void put_table(const DumpLayout& l, const unsigned char* bytes, std::uint64_t count) {
  zvfcapi_dbg_puts(l.ruler_left);
  zvfcapi_dbg_puts(l.ruler_right);
  zvfcapi_dbg_putc('\n');
  put_rule(l.dashes);
  const std::size_t step = l.wd_size / 8;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t v = read_item(bytes + i * step, l.wd_size);
    unsigned d = hex_digits(v);
    if (d <= l.max_padded) {
      for (unsigned s = d; s < l.column; ++s) zvfcapi_dbg_putc(' ');
    }
    zvfcapi_dbg_output_number(v, ZV_HEX_NUM);
    if ((i + 1) % l.per_line == 0) {
      zvfcapi_dbg_putc('\n');
    } else {
      zvfcapi_dbg_puts(v > 9 ? "  " : "   ");
    }
  }
  if (count % l.per_line != 0) zvfcapi_dbg_putc('\n');
  put_rule(l.dashes);
}

}  // namespace

void zvfcapi_set_debug_level() {
  const char* s = std::getenv("ZV_FCAPI_DEBUG");
  if (s == nullptr) return;
  zv_debug = parse_hex_mask(s);
  // A zero mask writes nothing, so it needs no lock.
  if (zv_debug != 0 && api_dbg_sem_id == -1) api_dbg_sem_id = zvfcapi_sem_get(dbg_semkey);
}

void zvfcapi_dbg_print(const char* func_name, const char* string, std::uint64_t number, std::uint8_t radix,
                       std::uint8_t newline) {
  if (zv_debug == 0) return;
  char* scratch = static_cast<char*>(std::malloc(kScratchSize));
  if (scratch == nullptr) return;
  WriterScope in_writer;
  API_DBG_LOCK();
  if ((zv_debug & ZV_DEBUG_LEVEL_1) && newline == ZV_NL) stamp_log(scratch);
  if (func_name != nullptr) zvfcapi_dbg_puts(func_name);
  if (string != nullptr) zvfcapi_dbg_puts(string);
  if (radix != 0) zvfcapi_dbg_output_number(number, radix);
  if (newline == ZV_NL) zvfcapi_dbg_putc('\n');
  close_log();
  API_DBG_UNLOCK();
  std::free(scratch);
}

void zvfcapi_dbg_dump(const char* string, const void* buffer, std::uint8_t wd_size, std::uint64_t count) {
  WriterScope in_writer;
  API_DBG_LOCK();
  if (string != nullptr && string[0] != '\0') {
    zvfcapi_dbg_puts(string);
    zvfcapi_dbg_putc('\n');
  }
  for (const auto& l : kDumpLayouts) {
    if (l.wd_size == wd_size) put_table(l, static_cast<const unsigned char*>(buffer), count);
  }
  API_DBG_UNLOCK();
}

void zvfcapi_dbg_puts(const char* s) {
  while (*s != '\0') zvfcapi_dbg_putc(*s++);
}

void zvfcapi_dbg_putc(char c) {
  g_line[g_fill++] = c;
  if (c != '\n' && g_fill <= kLineLimit) return;
  g_line[g_fill] = '\0';
  g_fill = 0;
  std::fputs(g_line, stderr);
  if (zv_debug & ZV_DEBUG_LEVEL_1) {
    if (FILE* fp = zvfcapi_dbg_get_fptr()) std::fputs(g_line, fp);
    std::memset(g_line, 0, sizeof g_line);
  }
}

void zvfcapi_dbg_output_number(std::uint64_t n, std::uint8_t base) {
  // Bases 10 and 16 are the ones used; below 2 there are no digits and a
  // 64-bit value never needs more than 64 of them.
  if (base < 2 || base > 16) return;
  char digits[64];
  unsigned count = 0;
  std::uint64_t v = n;
  do {
    unsigned d = static_cast<unsigned>(v % base);
    digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
    v /= base;
  } while (v != 0);
  while (count > 0) zvfcapi_dbg_putc(digits[--count]);
  if (base == 16 && n > 9) zvfcapi_dbg_putc('h');
}

FILE* zvfcapi_dbg_get_fptr() {
  if (zvdbg_fp != nullptr) return zvdbg_fp;
  if (zv_debug != 0 && zvlog_path[0] == '\0') {
    std::strncpy(zvlog_path, kDefaultLogPath, kMaxDefaultPathCopy);
  }
  // The path is exported data a program may have filled: use it only when it
  // is terminated inside its array.
  if (zvlog_path[0] == '\0' || std::memchr(zvlog_path, '\0', sizeof zvlog_path) == nullptr) return nullptr;
  // The built-in path lives under the system root; a path a program set is
  // its own and used as given.
  char mapped[PATH_MAX];
  const char* path = zvlog_path;
  if (std::strcmp(zvlog_path, kDefaultLogPath) == 0) path = zv::sys_path(kDefaultLogPath, mapped, sizeof mapped);
  if (path == nullptr) return nullptr;
  // A link or FIFO planted at the log's name never receives the trace.
  zvdbg_fp = zv::fopen_append(path, 0600);
  return zvdbg_fp;
}

namespace zv::fcdrv {

void dbg_lock_warning(const char* func_name, const char* text, std::uint64_t number) {
  if (!t_in_writer) {
    zvfcapi_dbg_print(func_name, text, number, ZV_DEC_NUM, ZV_NL);
    return;
  }
  std::fprintf(stderr, "%s%s%llu\n", func_name, text, static_cast<unsigned long long>(number));
}

}  // namespace zv::fcdrv
