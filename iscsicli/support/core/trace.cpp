// The engine's one output routine: level and destination tests, console,
// caller buffer and trace file, and the rotation of the trace file into its
// archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "support/core/core_internal.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zv/safefile.h"

namespace {

// Sends levelled messages to the console, a caller's buffer or a trace file. The two log entry
// points test silence, destination and level, format the text into a fixed stack area and hand it
// to write_message, which adds prefixes and suffix and writes to each enabled destination. After a
// file write it may start the archive routine, which renames and reopens the file and reports its
// own failures through the same path under a guard flag. The open file, buffer position and mode
// flags live in one global that the setters change and trace_init_glob_vars resets.
constexpr std::size_t kWorkArea = 10240;
constexpr int32_t kNoLimit = 2147000000;

struct TraceState {
  std::FILE* file = nullptr;
  std::string file_path;  // where the open trace file lies
  // While true, write_message skips the archive check, which stops recursion.
  bool archiving = false;
  int display_only = 0;
  int silent = 0;
  // Borrowed from the caller, who must keep it alive until it is replaced or detached; nothing
  // here frees it.
  char* buffer = nullptr;
  uint64_t buffer_size = 0;
  // Counts the full length of the texts offered, so it can pass buffer_size after one that was
  // cut.
  uint64_t buffer_used = 0;
  // Can be switched on without a buffer; console text is then dropped instead of printed.
  int buffer_in_use = 0;
};

TraceState g;

bool passes_level(const tcix_trace_cfg_t& cfg, int level) {
  int threshold = cfg.trace_level.value;
  // With a threshold of 200 this mode passes only 0 and 200, while the normal mode also passes 50
  // and 100.
  if (cfg.set_level_only.value != 0) return level == 0 || level == threshold;
  return level <= threshold;
}

bool wanted(const tcix_trace_cfg_t& cfg, int level) {
  // The file setting alone counts as a destination here; whether a file is open is tested later,
  // in write_message.
  if (trace_output_to_console(&cfg, level) == 0 && cfg.file_output.value == 0) return false;
  return passes_level(cfg, level);
}

std::string date_prefix() {
  std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  std::tm tm{};
  char text[32] = "";
  // The result takes 21 characters, as in "01/02/2025-03:04:05> ". If the local time cannot be
  // had, the prefix stays empty.
  if (localtime_r(&now, &tm) != nullptr) std::strftime(text, sizeof text, "%m/%d/%Y-%H:%M:%S> ", &tm);
  return text;
}

// The guard keeps the archive routine's own messages from starting another
// archive pass.
template <typename... Args>
void guarded(int level, const char* format, Args... args) {
  // The earlier value is restored, not false, so a caller that already set the flag stays guarded.
  bool was = g.archiving;
  g.archiving = true;
  trace_LogMessage(__LINE__, __FILE__, level, format, args...);
  g.archiving = was;
}

// Opens the trace file for appending, never through a link nor into a FIFO
// or device, private to the owner.
std::FILE* open_append(const std::string& path) { return zv::fopen_append(path.c_str(), 0600); }

int open_resolved(const std::string& path) {
  trace_close_file();
  g.file = open_append(path);
  if (g.file == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to open file: %s\n", path.c_str());
    return 1;
  }
  // Changed only after a successful open, so after a failure it still names the last file that was
  // opened.
  g.file_path = path;
  return 0;
}

}  // namespace

namespace tcix {

std::string in_config_dir(const char* name) {
  if (name == nullptr) return {};
  if (name[0] == '/') return name;
  char path[TCIX_PATH_SIZE] = "";
  // A negative result and a buffer left empty both count as no path.
  if (OSS_get_config_file_path(get_itcli_path(), name, path) < 0 || path[0] == '\0') return {};
  return path;
}

}  // namespace tcix

// The order of tests matters: a running menu with its console enabled shows every level, and so
// does the result console together with the trace console. The result console alone shows level 0
// only, so an error at level 50 stays off the screen.
ZV_API int trace_output_to_console(const tcix_trace_cfg_t* cfg, int level) {
  if (cfg == nullptr) return 1;
  if (cfg->result_console.value == 0 && cfg->menu_console.value == 0) return 0;
  if (cfg->menu_in_progress != 0 && cfg->menu_console.value != 0) return 1;
  if (cfg->result_console.value != 0 && cfg->trace_console.value != 0) return 1;
  if (cfg->result_console.value != 0 && level == 0) return 1;
  return 0;
}

ZV_API const char* trace_TranslateMessageTypeToString(int level, int to_file) {
  switch (level) {
    // Level 0 is labelled only in the file; on the console it appears as bare text.
    case 0: return to_file == 1 ? "Info:" : "";
    case 50: return "Error:";
    case 100: return "Warning:";
    case 200: case 300: case 400: case 500: case 600: case 700: case 900: case 1000: return "Debug:";
    case 1001: return "Debug+:";
    default: return "Unknown:";
  }
}

ZV_API int trace_is_trace_level(int level) { return level != 0 ? 1 : 0; }
ZV_API int trace_is_non_trace_level(int level) { return level == 0 ? 1 : 0; }

ZV_API int trace_is_trace_needed(int level) { return wanted(*cfg_get_trace_cfg_values(), level) ? 1 : 0; }

ZV_API int trace_set_silent(int silent) {
  g.silent = silent != 0 ? 1 : 0;
  return g.silent;
}
ZV_API int trace_is_silent(void) { return g.silent; }
// Inverts twice, so the result is the new verbose state: trace_set_verbose(1) sets silent to 0 and
// returns 1.
ZV_API int trace_set_verbose(int verbose) { return trace_set_silent(verbose == 0) == 0 ? 1 : 0; }
ZV_API int trace_is_verbose(void) { return g.silent == 0 ? 1 : 0; }

ZV_API int trace_set_display_str_only(int flag) {
  g.display_only = flag != 0 ? 1 : 0;
  return g.display_only;
}
ZV_API int trace_get_display_str_only(void) { return g.display_only; }

ZV_API int trace_set_output_buffer__info(char* buffer, uint32_t size_low, uint32_t size_high) {
  // The size arrives as two 32-bit halves: high 1 and low 0 mean 4294967296 bytes.
  uint64_t size = uint64_t{size_high} << 32 | size_low;
  if (buffer != nullptr && size != 0) {
    g.buffer = buffer;
    g.buffer_size = size;
    g.buffer_in_use = 1;
    buffer[0] = '\0';
  } else {
    g.buffer = nullptr;
    g.buffer_size = 0;
    g.buffer_in_use = 0;
  }
  // Reset in both cases, so handing over the same buffer again starts it from the beginning.
  g.buffer_used = 0;
  return 0;
}

ZV_API int trace_set_output_buffer__in_use(int flag) {
  g.buffer_in_use = flag != 0 ? 1 : 0;
  return g.buffer_in_use;
}
ZV_API int trace_get_output_buffer__in_use(void) { return g.buffer_in_use; }

ZV_API int trace_buffered_action(const char* text) {
  if (text == nullptr || g.buffer_in_use == 0 || g.buffer == nullptr || g.buffer_size == 0) return 0;
  // Stops when only the terminator's byte is left. It also keeps room at 1 or more below, so room
  // - 1 cannot wrap.
  if (g.buffer_used + 1 >= g.buffer_size) return 0;
  // At most size - used - 1 bytes with the terminator; a text that did not
  // fit counts whole, so every later one is dropped.
  uint64_t room = g.buffer_size - g.buffer_used - 1;
  std::size_t len = std::strlen(text);
  // With size 10 and nothing used, room is 9: a text of 8 is copied whole, while one of 9 is cut
  // to 8 and raises buffer_used to 9, which closes the buffer.
  std::size_t copy = len < room ? len : static_cast<std::size_t>(room - 1);
  std::memcpy(g.buffer + g.buffer_used, text, copy);
  g.buffer[g.buffer_used + copy] = '\0';
  g.buffer_used += len;
  return 0;
}

ZV_API int trace_open_file(const char* path) {
  if (path == nullptr) return TCIX_ERR_INVALID_PARAM;
  std::string resolved = tcix::in_config_dir(path);
  if (resolved.empty()) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to open file: %s\n", path);
    return 1;
  }
  return open_resolved(resolved);
}

// Leaves file_path set, so the name of the last trace file outlives its stream. Calling it with
// nothing open is allowed.
ZV_API int trace_close_file(void) {
  if (g.file != nullptr) {
    std::fflush(g.file);
    std::fclose(g.file);
    g.file = nullptr;
  }
  return 0;
}

ZV_API void trace_init_glob_vars(void) {
  // Must come before the reset, which would otherwise overwrite the only pointer to the open
  // stream.
  trace_close_file();
  g = TraceState{};
}

ZV_API int32_t trace_get_fsize(const char* path) {
  if (path == nullptr || std::strlen(path) >= 4096) return -3;
  // lstat measures a link itself, not its target. The archive routine takes any negative result as
  // failure.
  struct stat st{};
  if (::lstat(path, &st) != 0) return -2;
  return static_cast<int32_t>(st.st_size);
}

ZV_API int trace_frename(const char* old_path, const char* new_path) { return std::rename(old_path, new_path); }

// Returns 0 when the file is below its limit or was reopened after the archive attempt, and 1 on
// failure. A failed unlink or rename is reported but does not decide the result; the reopening
// does.
ZV_API int trace_archive_when_needed(void) {
  const tcix_trace_cfg_t& cfg = *cfg_get_trace_cfg_values();
  const char* name = cfg.file_name.value;
  const char* ext = cfg.archive_extension.value;
  // Name, dot and extension must fit the 255 characters of an archive path.
  if (std::strlen(name) + 1 + std::strlen(ext) > 255) {
    guarded(TCIX_LVL_ERROR, "Suspected file name: %s.%s\n", name, ext);
    return 1;
  }
  // The extension is added to the whole path: "/tmp/t.log" with "old" becomes "/tmp/t.log.old".
  std::string archive = g.file_path + "." + ext;
  // With no file opened yet, -2 takes the same error branch as a failed lstat.
  int32_t size = g.file_path.empty() ? -2 : trace_get_fsize(g.file_path.c_str());
  if (size < 0) {
    guarded(TCIX_LVL_ERROR, "Unable to get file size for file: %s\n", g.file_path.empty() ? name : g.file_path.c_str());
    return 1;
  }
  // A file exactly at the limit is already archived.
  if (size < cfg.max_size.value) return 0;
  std::string path = g.file_path;
  // Closed before the rename, as an open stream would follow the file to its new name and keep
  // writing into the archive.
  trace_close_file();
  // On the first rotation there is no old archive, so ENOENT is expected. Any other failure skips
  // the rename, and the trace file goes on growing until a later message tries again.
  if (::unlink(archive.c_str()) != 0 && errno != ENOENT) {
    // The trace file is closed at this point, so the message can only reach the console or the
    // caller's buffer.
    guarded(TCIX_LVL_ERROR, "Unable to unlink file %s\n\n", archive.c_str());
  } else if (trace_frename(path.c_str(), archive.c_str()) != 0) {
    guarded(TCIX_LVL_ERROR, "Unable to rename file: %s to %s\n", path.c_str(), archive.c_str());
  }
  bool was = g.archiving;
  g.archiving = true;
  // Reopens the original path even when the rename failed, so that tracing goes on. The flag is
  // raised because open_resolved may log an error.
  int rc = open_resolved(path);
  g.archiving = was;
  return rc;
}

namespace {

// One piece of console output: into the caller buffer while it is in use.
void to_console(std::FILE* stream, const char* text) {
  if (g.buffer_in_use != 0) trace_buffered_action(text);
  else std::fputs(text, stream);
}

void write_message(int line, const char* file, int level, const char* message) {
  tcix_trace_cfg_t& cfg = *cfg_get_trace_cfg_values();
  bool plain = g.display_only != 0;
  bool suffix = cfg.src_line_and_file.value != 0 && !plain;
  bool buffered = cfg.buffered.value != 0;
  std::string date;
  if (!plain && (cfg.console_date_prefix.value != 0 || cfg.file_date_prefix.value != 0)) date = date_prefix();

  std::string body = message;
  // The line feed moves behind the suffix: "Opened\n" comes out as "Opened (12 a.cpp)\n", still on
  // one line.
  if (suffix && !body.empty() && body.back() == '\n') body.pop_back();
  char suffix_text[4200] = "";
  if (suffix)
    std::snprintf(suffix_text, sizeof suffix_text, "(%ld %s)\n", static_cast<long>(line),
                  utils_get_file_strip_path(file));

  if (trace_output_to_console(&cfg, level) != 0) {
    // Counts only errors and warnings that pass the console test, and keeps the count in the
    // shared configuration.
    if (level == TCIX_LVL_ERROR || level == TCIX_LVL_WARNING) ++cfg.console_errors;
    std::FILE* stream = level == TCIX_LVL_ERROR && !buffered ? stderr : stdout;
    if (cfg.console_date_prefix.value != 0 && !plain) to_console(stream, date.c_str());
    if (plain || level == 0) {
      to_console(stream, body.c_str());
    } else {
      to_console(stream, (std::string(trace_TranslateMessageTypeToString(level, 0)) + " " + body).c_str());
    }
    // The separating space is written to a stream but left out of the caller's buffer.
    if (suffix) to_console(stream, g.buffer_in_use != 0 ? suffix_text : (std::string(" ") + suffix_text).c_str());
    if (!buffered && g.buffer_in_use == 0) std::fflush(stream);
  }

  if (cfg.file_output.value != 0 && g.file != nullptr) {
    if (cfg.file_date_prefix.value != 0 && !plain) std::fputs(date.c_str(), g.file);
    if (plain) {
      std::fputs(body.c_str(), g.file);
    } else {
      std::fputs(trace_TranslateMessageTypeToString(level, 1), g.file);
      std::fputc(' ', g.file);
      std::fputs(body.c_str(), g.file);
    }
    if (suffix) {
      std::fputc(' ', g.file);
      std::fputs(suffix_text, g.file);
    }
    // Flushing first lets the archive check see the current size. In buffered mode, text still
    // held by stdio is not counted yet.
    if (!buffered) std::fflush(g.file);
    // Only a trace file that is open can outgrow its limit.
    if (!g.archiving && cfg.max_size.value != 0 && cfg.max_size.value != kNoLimit) trace_archive_when_needed();
  }
}

}  // namespace

ZV_API void* trace_LogMessage(int line, const char* file, int level, const char* format, ...) {
  // The level test comes first: a dropped message costs no formatting.
  if (g.silent != 0 || format == nullptr || !wanted(*cfg_get_trace_cfg_values(), level)) return nullptr;
  char message[kWorkArea];
  va_list ap;
  va_start(ap, format);
  // Longer messages are cut to 10239 characters plus the terminator.
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  write_message(line, file, level, message);
  return nullptr;
}

ZV_API void* trace_LogMessage0(int line, const char* file, int level, const char* format, ...) {
  if (g.silent != 0 || format == nullptr || !wanted(*cfg_get_trace_cfg_values(), level)) return nullptr;
  char message[kWorkArea];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  int was = g.display_only;
  // Plain mode also covers archive messages set off by this write. The old setting returns only
  // after write_message ends.
  g.display_only = 1;
  write_message(line, file, level, message);
  g.display_only = was;
  return nullptr;
}

ZV_API void trace_entering(int line, const char* file, const char* function, const char* name, const char* detail) {
  // A null name, or the literal text "__FUNCTION__", falls back to the function argument.
  const char* shown = name == nullptr || std::strcmp(name, "__FUNCTION__") == 0 ? function : name;
  if (shown == nullptr) shown = "";
  if (detail != nullptr) trace_LogMessage(line, file, TCIX_LVL_TRACE, "Entering: %s (%s)\n", shown, detail);
  else trace_LogMessage(line, file, TCIX_LVL_TRACE, "Entering: %s\n", shown);
}

ZV_API void trace_entering_old(const char* function, const char* name, const char* detail) {
  // The line and file reported are those of this wrapper, since its callers pass none.
  trace_entering(__LINE__, __FILE__, function, name, detail);
}
