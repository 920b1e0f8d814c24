// The trace facility: one file per process with a size cap and one archive
// generation, optionally mirrored to standard output. One mutex covers each
// line and the archive step, so lines never interleave and two threads never
// archive at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "osd.h"
#include "zv/export.h"
#include "zv/safefile.h"

// Writes trace lines and hex dumps to a file, to standard output or to both, as the bits in
// g_DebugTraceFlags choose. SDEnableDebugTraceiSCSI opens the file and sets the flags; the print
// calls then take the mutex, test the level with skip_locked, let archive_locked move a file past
// its cap aside, and hand the text to emit_locked. SDUserTrace leaves out the level test. A null
// g_DebugTraceFd means that no file is open. Functions ending in _locked expect the caller to hold
// the mutex, while the current trace device is read and written atomically because its setter
// takes no lock.
ZV_EXPORT FILE* g_DebugTraceFd = nullptr;
ZV_EXPORT std::uint32_t g_DebugTraceFlags = 0;
ZV_EXPORT char g_TraceFileName[512] = {};
ZV_EXPORT char g_ArchiveName[591] = {};
ZV_EXPORT std::int32_t g_FileSizeMax = 0;
ZV_EXPORT std::int32_t g_TraceDevice = -1;

namespace {

constexpr std::uint32_t kLevelMask = 0xFFFF;
constexpr std::uint32_t kNoFlush = 0x100000;
constexpr std::uint32_t kStdout = 0x1000000;
// Works together with kStdout: alone it selects no output, and SDEnableDebugTraceiSCSI then stores
// flags of 0.
constexpr std::uint32_t kStdoutOnly = 0x2000000;
constexpr std::uint32_t kExactLevel = 0x4000000;
constexpr std::size_t kLineMax = 511;
constexpr std::uint32_t kRawDataMax = 768;

// Recursive because SDPrintRawData holds it while calling SDPrintRawUnlimited, which locks it
// again; a plain mutex would deadlock there. As a local static it is built on first use, so a
// trace from another file's static constructor finds it ready.
std::recursive_mutex& trace_mutex() {
  static std::recursive_mutex m;
  return m;
}

// The trace file must be ours and a plain file: a link or another user's
// file planted under the name is never written or archived.
bool acceptable(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

// Returns null with errno set, which SDEnableDebugTraceiSCSI hands back as its result; errno is
// therefore set or restored after close, which may change it.
FILE* open_trace(const char* path, bool fresh) {
  // A fresh file is made where nothing stands; an append never waits on a
  // FIFO planted at the name.
  int fd = fresh ? open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : zv::open_append(path, 0600);
  if (fd < 0) return nullptr;
  if (!acceptable(fd)) {
    close(fd);
    errno = EPERM;
    return nullptr;
  }
  FILE* f = fdopen(fd, fresh ? "w" : "a");
  if (f == nullptr) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
}

// One line, kept whole: formatted in a buffer of the usual line's size, or
// on the heap when it is longer. Only when no memory can be had is it cut,
// and then it keeps its line end, so the next line never runs into it.
class Line {
 public:
  Line() = default;
  ~Line() { std::free(heap_); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // The prefix (cut to the usual line) followed by the formatted text.
  const char* format(const char* prefix, const char* text_format, va_list args) {
    const int p = std::snprintf(local_, sizeof local_, "%s", prefix);
    const std::size_t used = p < 0 ? 0 : std::min(static_cast<std::size_t>(p), kLineMax);
    local_[used] = '\0';
    if (text_format == nullptr) return local_;
    va_list again;
    // The first vsnprintf uses up args, so the second pass into the heap buffer needs its own
    // copy.
    va_copy(again, args);
    const int n = std::vsnprintf(local_ + used, sizeof local_ - used, text_format, args);
    const char* line = local_;
    if (n < 0) {
      local_[used] = '\0';
    } else if (used + static_cast<std::size_t>(n) > kLineMax) {
      // Reached when the whole line passes 511 characters: a prefix of 40 with a text of 471 still
      // fits in local_, while a text of 472 allocates 40 + 472 + 1 = 513 bytes.
      const std::size_t size = used + static_cast<std::size_t>(n) + 1;
      heap_ = static_cast<char*>(std::malloc(size));
      if (heap_ != nullptr) {
        std::memcpy(heap_, local_, used);
        std::vsnprintf(heap_ + used, size - used, text_format, again);
        line = heap_;
      } else if (const std::size_t f = std::strlen(text_format); f > 0 && text_format[f - 1] == '\n') {
        local_[kLineMax - 1] = '\n';
      }
    }
    va_end(again);
    return line;
  }

 private:
  char local_[kLineMax + 1] = {};
  // Owned by the object. The pointer format returns may lead here or into local_, so the Line must
  // outlive its use, and format is called once per object.
  char* heap_ = nullptr;
};

// True means the line is dropped. With a threshold of 1024, levels 80 and 1024 pass and 4096 is
// dropped; with kExactLevel set as well, 80 is dropped too.
bool skip_locked(std::uint32_t level) {
  std::uint32_t flags = g_DebugTraceFlags;
  if (g_DebugTraceFd == nullptr && !((flags & kStdoutOnly) && (flags & kStdout))) return true;
  std::uint32_t threshold = flags & kLevelMask;
  if (threshold < level) return true;
  if ((flags & kExactLevel) && level != threshold) return true;
  return false;
}

// Runs before a line is written, so the file can pass the cap by what was last added. If a step
// after the close fails, g_DebugTraceFd stays null and file output stops until
// SDEnableDebugTraceiSCSI opens a file again.
void archive_locked() {
  if (g_ArchiveName[0] == '\0' || g_FileSizeMax <= 0 || g_DebugTraceFd == nullptr) return;
  long pos = ftell(g_DebugTraceFd);
  if (pos <= g_FileSizeMax) return;
  fclose(g_DebugTraceFd);
  g_DebugTraceFd = nullptr;
  struct stat st{};
  if (lstat(g_TraceFileName, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
  unlink(g_ArchiveName);
  if (rename(g_TraceFileName, g_ArchiveName) != 0) return;
  g_DebugTraceFd = open_trace(g_TraceFileName, true);
}

// Writes a finished piece where the flags send it.
std::size_t emit_locked(const char* text, bool flush) {
  std::uint32_t flags = g_DebugTraceFlags;
  // Counts the file output alone; text sent to standard output leaves the result at 0.
  std::size_t written = 0;
  if (!(flags & kStdoutOnly) && g_DebugTraceFd != nullptr) {
    if (fputs(text, g_DebugTraceFd) >= 0) written = std::strlen(text);
    if (flush && !(flags & kNoFlush)) fflush(g_DebugTraceFd);
  }
  if (flags & kStdout) fputs(text, stdout);
  return written;
}

std::int32_t line_locked(std::int32_t device, const char* unit, std::int32_t line, std::uint32_t level,
                         const char* format, va_list args) {
  if (static_cast<std::uint32_t>(device) == isdm::kCurrentTraceDevice)
    device = __atomic_load_n(&g_TraceDevice, __ATOMIC_RELAXED);
  // Level 4 makes its device the current one and is then treated as 1024. This comes before the
  // level test, so the device changes even when the line itself is dropped.
  if (level == 4) {
    __atomic_store_n(&g_TraceDevice, device, __ATOMIC_RELAXED);
    level = 1024;
  }
  if (skip_locked(level)) return 0;
  archive_locked();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t secs = now.tv_sec;
  char when[32] = {};
  ctime_r(&secs, when);
  const char* name = unit != nullptr ? unit : "";
  if (const char* slash = std::strrchr(name, '\\')) name = slash + 1;
  char prefix[kLineMax + 1];
  // The %.24s cuts off the line feed that ctime_r puts at the end. Milliseconds are padded to five
  // digits, so 7 ms reads 00007.
  if (std::snprintf(prefix, sizeof prefix, "[%.24s:%05d] %s(%04d): ", when, static_cast<int>(now.tv_nsec / 1000000),
                    name, static_cast<int>(line)) < 0)
    return 0;
  Line text;
  return static_cast<std::int32_t>(emit_locked(text.format(prefix, format, args), true));
}

void dump_locked(const std::uint8_t* data, std::uint32_t length, std::uint32_t* rows_out) {
  char text[64];
  std::snprintf(text, sizeof text, "Length Showing = %d\n", static_cast<int>(length));
  emit_locked(text, false);
  if (data == nullptr) length = 0;
  // Rounded up in 64 bits, because length + 15 could wrap in 32: 17 bytes give 32 / 16 = 2 rows. A
  // null buffer has been given length 0 and yields no rows.
  std::uint32_t rows = static_cast<std::uint32_t>((std::uint64_t{length} + 15) / 16);
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::string row;
    char cell[16];
    std::snprintf(cell, sizeof cell, "  %04x : ", r * 16);
    row += cell;
    for (std::uint32_t c = 0; c < 16; ++c) {
      std::uint32_t i = r * 16 + c;
      if (i < length) {
        std::snprintf(cell, sizeof cell, " %02x", data[i]);
        row += cell;
      } else {
        row += "   ";
      }
    }
    row += "  :  ";
    for (std::uint32_t c = 0; c < 16; ++c) {
      std::uint32_t i = r * 16 + c;
      row += i < length ? (std::isprint(data[i]) ? static_cast<char>(data[i]) : '.') : ' ';
    }
    row += "\n";
    emit_locked(row.c_str(), false);
  }
  *rows_out = rows;
}

}  // namespace

// Returns 0 on success and also when the call turns tracing off; a failed open returns its errno.
// A file that is still open is closed first, so a new call can switch files.
ZV_API std::int32_t SDEnableDebugTraceiSCSI(const char* path, const char* suffix, std::int32_t size_cap,
                                           std::uint32_t flags) {
  std::lock_guard<std::recursive_mutex> lock(trace_mutex());
  if (g_DebugTraceFd != nullptr) {
    fclose(g_DebugTraceFd);
    g_DebugTraceFd = nullptr;
    g_DebugTraceFlags = 0;
  }
  if (flags == 0) {
    g_DebugTraceFlags = 0;
    return 0;
  }
  if (flags & kStdoutOnly) {
    g_DebugTraceFlags = (flags & kStdout) ? flags : 0;
    return 0;
  }
  if (path == nullptr) {
    g_DebugTraceFlags = 0;
    return 0;
  }
  char cut[512];
  std::snprintf(cut, sizeof cut, "%s", path);
  std::memset(g_TraceFileName, 0, sizeof g_TraceFileName);
  std::memcpy(g_TraceFileName, cut, strnlen(cut, 256));
  FILE* f = open_trace(cut, false);
  if (f == nullptr) {
    int e = errno;
    g_DebugTraceFlags = 0;
    g_TraceFileName[0] = '\0';
    return e;
  }
  g_DebugTraceFd = f;
  if (suffix != nullptr) {
    char s[80];
    std::size_t len = strnlen(suffix, 80);
    if (len >= 80) len = 78;
    std::memcpy(s, suffix, len);
    s[len] = '\0';
    std::snprintf(g_ArchiveName, sizeof g_ArchiveName, "%s%s", g_TraceFileName, s);
    g_FileSizeMax = size_cap;
  } else {
    // Clears a name left by an earlier call, which would otherwise keep archiving on.
    g_ArchiveName[0] = '\0';
  }
  g_DebugTraceFlags = flags;
  return 0;
}

// 1 means that a line of this level would be dropped, 0 that it would be written.
ZV_API std::int32_t testDoTrace(std::uint32_t level) {
  std::lock_guard<std::recursive_mutex> lock(trace_mutex());
  return skip_locked(level) ? 1 : 0;
}

ZV_API void checkArchive(void) {
  std::lock_guard<std::recursive_mutex> lock(trace_mutex());
  archive_locked();
}

ZV_API std::int32_t SDfprintf(std::int32_t device, const char* unit, std::int32_t line, std::uint32_t level,
                             const char* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(trace_mutex());
  va_list args;
  va_start(args, format);
  std::int32_t n = line_locked(device, unit, line, level, format, args);
  va_end(args);
  return n;
}

ZV_API std::int32_t SDfprintfND(const char* unit, std::int32_t line, std::uint32_t level, const char* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(trace_mutex());
  va_list args;
  va_start(args, format);
  std::int32_t n = line_locked(static_cast<std::int32_t>(isdm::kCurrentTraceDevice), unit, line, level, format, args);
  va_end(args);
  return n;
}

ZV_API std::int32_t SDUserTrace(std::int32_t, const char* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(trace_mutex());
  archive_locked();
  Line text;
  va_list args;
  va_start(args, format);
  emit_locked(text.format("", format, args), true);
  va_end(args);
  return 0;
}

// Returns the number of rows, or 1 when the level is dropped. A dump of 1 to 16 bytes also gives
// 1, so the result does not tell the two apart.
ZV_API std::int32_t SDPrintRawUnlimited(std::int32_t, std::uint32_t level, const std::uint8_t* data,
                                       std::uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(trace_mutex());
  if (skip_locked(level)) return 1;
  archive_locked();
  std::uint32_t rows = 0;
  dump_locked(data, length, &rows);
  return static_cast<std::int32_t>(rows);
}

ZV_API std::int32_t SDPrintRawData(std::int32_t device, std::uint32_t level, const std::uint8_t* data,
                                  std::uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(trace_mutex());
  // Cuts the dump to 768 bytes, which makes 48 rows, and notes the true length first. The level is
  // tested here too, so a dropped dump leaves no stray length line.
  if (length > kRawDataMax && !skip_locked(level)) {
    char text[48];
    std::snprintf(text, sizeof text, "Actual Buffer Length %d\n", static_cast<int>(length));
    emit_locked(text, false);
    length = kRawDataMax;
  }
  return SDPrintRawUnlimited(device, level, data, length);
}

ZV_API std::int32_t SDSetTraceDevice(std::int32_t device) {
  __atomic_store_n(&g_TraceDevice, device, __ATOMIC_RELAXED);
  return device;
}

ZV_API std::int32_t SDGetTraceDevice(void) { return __atomic_load_n(&g_TraceDevice, __ATOMIC_RELAXED); }
