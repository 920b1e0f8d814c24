// A port's connection-error log, shown on the console or written to a file,
// optionally for one target, ending with the time since the newest entry.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "commands/options.h"
#include "diag/connerr/decode.h"
#include "port_ops.h"
#include "sdprops.h"
#include "support/tcix_log.h"
#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zv/safefile.h"

namespace {

constexpr std::uint32_t kSlots = 100;
// The size of the block handed to SDGetLogs; it has to hold as many records as the count passed
// with it.
constexpr std::uint32_t kLogBytes = kSlots * sizeof(CONNERRORISCSI);
// Far beyond the listings of 32 ports; a larger file is not one we made.
constexpr std::size_t kExportLimit = 16u << 20;

// One log record unpacked into aligned fields, so the code below does not touch the raw bytes.
struct Entry {
  std::uint32_t seconds, millis;
  std::uint16_t targetId, origState;
  std::uint8_t entryType, errorType;
  std::uint16_t detail;
  std::uint8_t consecutive;
};

// Reads the raw record by offset, up to byte 16. memcpy is used because a record need not start at
// an address aligned for its numbers. The index is not checked: callers keep it below the entry
// count, which is capped at kSlots.
Entry entry_at(const std::uint8_t* log, std::uint32_t i) {
  const std::uint8_t* e = log + i * sizeof(CONNERRORISCSI);
  Entry out{};
  std::memcpy(&out.seconds, e, 4);
  std::memcpy(&out.millis, e + 4, 4);
  std::memcpy(&out.targetId, e + 8, 2);
  std::memcpy(&out.origState, e + 10, 2);
  out.entryType = e[12];
  out.errorType = e[13];
  std::memcpy(&out.detail, e + 14, 2);
  out.consecutive = e[16];
  return out;
}

// Both parts zero stands for "not known": the caller starts with a zeroed boot time and fills it
// just when the device is asked.
bool boot_known(const SDMGT_TIMESTAMP& boot) { return boot.time != 0 || boot.millitm != 0; }

// The entry's wall time: the firmware's start plus its time stamp.
std::uint32_t absolute_secs(const SDMGT_TIMESTAMP& boot, const Entry& e) {
  // The milliseconds of both times go into the sum, so a carry can raise the second: 10.700 plus
  // 5.600 is 16.300. The boot time is cut to 32 bits first.
  const tcix_secs_mills_t* sum =
      add_up_mills(static_cast<std::uint32_t>(boot.time), boot.millitm, e.seconds, e.millis);
  return sum != nullptr ? sum->secs : 0;
}

void absolute_text(const SDMGT_TIMESTAMP& boot, const Entry& e, char (&out)[32]) {
  // Cleared first, so a failed conversion leaves an empty text. With English names the format
  // takes 28 characters, as in "Mon Jan 05, 2026 03:04:05 PM".
  std::memset(out, 0, sizeof out);
  const std::time_t t = static_cast<std::time_t>(absolute_secs(boot, e));
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return;
  std::strftime(out, 31, "%a %b %d, %Y %I:%M:%S %p", &local);
}

// Milliseconds since the previous entry of the log, shown or not.
std::uint32_t delta_of(const std::uint8_t* log, std::uint32_t index) {
  // The first entry has no predecessor to measure from.
  if (index == 0) return 0;
  const Entry a = entry_at(log, index - 1), b = entry_at(log, index);
  // Unsigned arithmetic, so the product may wrap and the difference still comes out right for gaps
  // below 2^32 ms, about 49 days. From 4294967.200 to 4294968.000 the second value wraps to 704,
  // and the subtraction still gives 800.
  return (b.seconds * 1000u + b.millis) - (a.seconds * 1000u + a.millis);
}

// The two arrays are copies this struct owns; state and type merely point at text the lookup
// returned.
struct Texts {
  char when[32];
  const char* state;
  const char* type;
  char error[512];
  char detail[512];
};

Texts texts_of(const SDMGT_TIMESTAMP& boot, const Entry& e) {
  Texts t{};
  absolute_text(boot, e, t.when);
  t.state = get_error_log_table_desc(orig_state_table, e.origState);
  t.type = get_error_log_table_desc(entry_type_table, e.entryType);
  // Both come back in one shared buffer: copy each before the next.
  std::snprintf(t.error, sizeof t.error, "%s", getErrorTypeString(e.entryType, e.errorType));
  std::snprintf(t.detail, sizeof t.detail, "%s", getDetailCode(e.entryType, e.errorType, e.detail));
  return t;
}

// Prints one entry as a labelled block or as a single line with "|" between the fields, depending
// on checkFieldOutput. Its twin export_connerror_entry writes the same fields to a file, so a
// change to the layout belongs in both.
int display_connerror_entry(std::uint32_t index, const std::uint8_t* log, const SDMGT_TIMESTAMP& boot, int targetId,
                            std::uint32_t* shown, int inst) {
  const Entry e = entry_at(log, index);
  // -1 selects the entries of all targets. An entry left out here does not raise the shown count,
  // yet it still serves as predecessor for the next entry's delta.
  if (targetId != -1 && e.targetId != targetId) return 0;
  ++*shown;
  const std::uint32_t delta = delta_of(log, index);
  const Texts t = texts_of(boot, e);
  if (checkFieldOutput() == 100) {
    TCIX_LOG(TCIX_LVL_INFO, "=======================\n");
    TCIX_LOG(TCIX_LVL_INFO, "inst %d Entry Index: %u\n", inst, index);
    TCIX_LOG(TCIX_LVL_INFO, "=======================\n");
    // The fixed 24-character form: the day of the month padded with a blank.
    const auto now = static_cast<std::time_t>(zv::wall_seconds());
    char now_text[32] = {};
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(now_text, sizeof now_text, "%a %b %e %H:%M:%S %Y", &local);
    TCIX_LOG(TCIX_LVL_LOW, "NOW: %s\n", now_text);
    // Whole seconds and a three-digit rest: a delta of 12045 ms prints as 12.045.
    TCIX_LOG(TCIX_LVL_INFO, "Delta Time (in seconds)  : %u.%03u\n", delta / 1000, delta % 1000);
    TCIX_LOG(TCIX_LVL_LOW, "timeStamp.seconds : %u\n", e.seconds);
    TCIX_LOG(TCIX_LVL_LOW, "timeStamp.milliseconds : %u\n", e.millis);
    // Without a boot time the stamp cannot be turned into a date, so the firmware's own seconds
    // and milliseconds are shown.
    if (boot_known(boot))
      TCIX_LOG(TCIX_LVL_INFO, "Timestamp (or seconds)   : %s\n", t.when);
    else
      TCIX_LOG(TCIX_LVL_INFO, "Timestamp (or seconds)   : %u.%03u\n", e.seconds, e.millis);
    TCIX_LOG(TCIX_LVL_INFO, "Target ID                : %u\n", e.targetId);
    TCIX_LOG(TCIX_LVL_INFO, "Original State           : %s (0x%x)\n", t.state, e.origState);
    TCIX_LOG(TCIX_LVL_INFO, "Entry Type               : %s (0x%x)\n", t.type, e.entryType);
    TCIX_LOG(TCIX_LVL_INFO, "Error Type               : %s\n", t.error);
    TCIX_LOG(TCIX_LVL_INFO, "Detail Code              : %s\n", t.detail);
    TCIX_LOG(TCIX_LVL_INFO, "Number Consecutive Errors: %u\n", e.consecutive);
    // Pauses after each block, and just in interactive mode with pausing in force; the one-line
    // form runs through.
    if (in_interactive_mode() != 0 && checkPause() == TCIX_OK) ui_pause(nullptr);
    return 0;
  }
  TCIX_LOG(TCIX_LVL_INFO, "%8u.%03u|%s|%2u|%s (0x%x)|%s (0x%x)|%s|%s|%u|\n", delta / 1000, delta % 1000, t.when,
           e.targetId, t.state, e.origState, t.type, e.entryType, t.error, t.detail, e.consecutive);
  return 0;
}

// The file form of display_connerror_entry, without the current time, the raw stamp lines and the
// pause. The results of fprintf are not looked at here, because a failed write comes out when the
// caller commits.
int export_connerror_entry(std::uint32_t index, const std::uint8_t* log, const SDMGT_TIMESTAMP& boot, int targetId,
                           std::uint32_t* shown, int inst, std::FILE* file) {
  const Entry e = entry_at(log, index);
  if (targetId != -1 && e.targetId != targetId) return 0;
  ++*shown;
  const std::uint32_t delta = delta_of(log, index);
  const Texts t = texts_of(boot, e);
  if (checkFieldOutput() == 100) {
    std::fprintf(file, "=======================\n");
    std::fprintf(file, "inst %d Entry Index: %d\n", inst, static_cast<int>(index));
    std::fprintf(file, "=======================\n");
    std::fprintf(file, "Delta Time (in seconds)  : %u.%03u\n", delta / 1000, delta % 1000);
    if (boot_known(boot))
      std::fprintf(file, "Timestamp (or seconds)   : %s\n", t.when);
    else
      std::fprintf(file, "Timestamp (or seconds)   : %lu.%03lu\n", static_cast<unsigned long>(e.seconds),
                   static_cast<unsigned long>(e.millis));
    std::fprintf(file, "Target ID                : %u\n", e.targetId);
    std::fprintf(file, "Original State           : %s (0x%x)\n", t.state, e.origState);
    std::fprintf(file, "Entry Type               : %s (0x%x)\n", t.type, e.entryType);
    std::fprintf(file, "Error Type               : %s\n", t.error);
    std::fprintf(file, "Detail Code              : %s\n", t.detail);
    std::fprintf(file, "Number Consecutive Errors: %u\n", e.consecutive);
    return 0;
  }
  std::fprintf(file, "%8u.%03u|%s|%2u|%s (0x%x)|%s (0x%x)|%s|%s|%u|\n", delta / 1000, delta % 1000, t.when,
               e.targetId, t.state, e.origState, t.type, e.entryType, t.error, t.detail, e.consecutive);
  return 0;
}

// The export goes to a file beside the target, renamed over it once whole:
// a link or device at the name is refused and a failed write keeps the old
// file. Appending (the later ports of an all-ports export) starts the new
// file with what the old one holds. Null when no file could be had.
std::FILE* open_export(zv::SafeWriter& out, const char* path, int overwrite) {
  // The writer is opened before the old file is examined. lstat does not follow links, so a link
  // at the name counts as existing even if it leads nowhere.
  zv::FileStatus why = out.open(path);
  struct stat st {};
  const bool existed = ::lstat(path, &st) == 0;
  // Appending to a name that does not exist simply starts a new file. An old file that cannot be
  // read, or is over the limit, fails the export; going on would replace it without its earlier
  // text.
  if (why == zv::FileStatus::ok && overwrite == 0 && existed) {
    std::string kept;
    why = zv::read_file(path, kExportLimit, kept);
    if (why == zv::FileStatus::ok) out.write(kept);
  }
  if (why != zv::FileStatus::ok) {
    // Gives up the new file; the one at the target name stays as it was.
    out.discard();
    TCIX_LOG(TCIX_LVL_ERROR, "Export file \"%s\" %s.\n", path, zv::file_status_text(why));
    return nullptr;
  }
  return out.file();
}

// Console text, and the same to the file when one is open.
template <typename... Args>
void both(std::FILE* file, int level, const char* format, Args... args) {
  // The arguments are used twice, so they are taken as plain values and the two outputs cannot
  // differ.
  TCIX_LOG(level, format, args...);
  if (file != nullptr) std::fprintf(file, format, args...);
}

// Takes the last record of the log as the newest, whichever target was asked for. It needs the
// boot time, because an entry's stamp alone has no relation to the wall clock.
void time_since_last_entry(int inst, const SDMGT_TIMESTAMP& boot, std::uint32_t count, const std::uint8_t* log,
                           std::FILE* file) {
  if (!boot_known(boot) || count == 0) return;
  // The boot time came from the same clock: time() may stand a tick behind it.
  const std::int64_t now = zv::wall_ms() / 1000;
  // Subtracts in 32 bits and then reads the result as signed, so an entry stamped ahead of the
  // clock shows as negative. One 5 seconds ahead gives -5, which triggers the warning and prints
  // as 4294967291.
  const auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                 absolute_secs(boot, entry_at(log, count - 1)));
  const auto shown = static_cast<unsigned long>(static_cast<std::uint32_t>(elapsed));
  if (elapsed < 0) both(file, TCIX_LVL_WARNING, "inst %d Suspected elapsed time: %lu\n", inst, shown);
  char formatted[128] = {};
  CORE_format_secs(static_cast<std::uint64_t>(static_cast<std::int64_t>(elapsed)), formatted);
  char current[64] = {};
  CORE_getCurrentTime(current, sizeof current);
  both(file, TCIX_LVL_INFO, "inst %d Elapsed %lu second(s) since last entry", inst, shown);
  if (formatted[0] != '\0') both(file, TCIX_LVL_INFO, " (%s)", formatted);
  both(file, TCIX_LVL_INFO, " as of %s\n", current);
}

}  // namespace

extern "C" {

// Reads the log, asks for the boot time, lists the entries to the console or to path, then adds
// the totals and the age of the newest entry. targetId -1 means all targets, a null path means the
// console, and overwrite 0 appends. The file is put in place at the very end, so the totals are
// part of it.
ZV_API int displayConnectionErrors_Implementation(int inst, int targetId, const char* path, int overwrite) {
  if (HBA_getHBA(inst) == nullptr) return TCIX_ERR_BAD_HBA;
  hbaEntry_t* hba = HBA_getHBA(inst);
  SDMGT_TIMESTAMP boot{};
  // Through the core allocator, whose failures a test can ask for.
  struct CoreFree {
    void operator()(std::uint8_t* p) const { tcix_CoreFree(p); }
  };
  // Memory from the core allocator has to go back through tcix_CoreFree; the deleter does this on
  // each return below.
  std::unique_ptr<std::uint8_t[], CoreFree> log(static_cast<std::uint8_t*>(tcix_CoreZMalloc(kLogBytes)));
  if (!log) {
    // The caller runs inside the host's process: report, never end it.
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for size 0x%x\n", kLogBytes);
    return TCIX_ERR_NO_MEMORY;
  }
  std::memset(log.get(), 0, kLogBytes);
  int result = TCIX_OK;
  // Goes in as the room in the buffer and comes back as the number of entries read.
  std::uint32_t count = kSlots;
  SDMGT_STATUS status = SDGetLogs(HBA_GetDevice(inst), 1, &count, log.get());
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetLogs sdmrc=0x%x (rc=0x%x)\n", inst, status, result);
  if (status != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetLogs return code = 0x%x\n", inst, status);
    result = TCIX_ERR_SDM_CALL;
    count = 0;  // nothing was read
  }
  // The buffer holds 100 entries whatever the device says.
  if (count > kSlots) count = kSlots;
  // Asked just when there are entries to date and the port's firmware data reports acbSupported.
  // Otherwise boot stays zero, which boot_known reads as unknown. status is reused on purpose: if
  // this call fails, the listing below is skipped.
  if (status == SDMGT_NONE && hba->IFW != nullptr && hba->IFW->acbSupported != 0 && count > 0) {
    status = SDGetFWBootTime(HBA_GetDevice(inst), &boot);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetFWBootTime sdmrc=0x%x (rc=0x%x)\n", inst, status, result);
    if (status != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetFWBootTime return code = 0x%x\n", inst, status);
      result = TCIX_ERR_SDM_CALL;
    }
  }
  std::uint32_t shown = 0;
  zv::SafeWriter out;
  std::FILE* file = nullptr;
  // With a path, the file is opened even for an empty log. Overwriting then leaves an empty file,
  // and appending leaves the old text as it was.
  if (status == SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_INFO, "inst %d Number of entries = 0x%x (%u)\n", inst, count, count);
    if (path != nullptr) {
      file = open_export(out, path, overwrite);
      if (file == nullptr) {
        TCIX_LOG(TCIX_LVL_ERROR,
                 "\nCould not open export file \"%s\" for writing.\nConnection Errors were not saved!!\n\n", path);
        result = TCIX_ERR_BAD_FILE;
      } else {
        for (std::uint32_t i = 0; i < count; ++i) {
          export_connerror_entry(i, log.get(), boot, targetId, &shown, inst, file);
          std::fputs("\n\n", file);
        }
      }
    } else {
      for (std::uint32_t i = 0; i < count; ++i) display_connerror_entry(i, log.get(), boot, targetId, &shown, inst);
    }
  }
  // When no export file is open, these lines go to the console alone.
  if (count > 0) {
    if (targetId == -1)
      both(file, TCIX_LVL_INFO, "inst %d Number of displayed entries (for all target IDs) = 0x%x (%u)\n", inst, shown,
           shown);
    else
      both(file, TCIX_LVL_INFO, "inst %d Number of displayed entries (for Iarget ID: %d) = 0x%x (%u)\n", inst,
           targetId, shown, shown);
  }
  // A file that could not be opened does not spoil the log already read, so the age still goes to
  // the console. After a failed device call the log or the boot time is missing, and the line is
  // left out.
  if ((result == TCIX_OK || result == TCIX_ERR_BAD_FILE) && count > 0)
    time_since_last_entry(inst, boot, count, log.get(), file);
  // Every write error shows at the commit: none of them reads as saved.
  if (file != nullptr) {
    // The rename over the target happens here, after the last line was written. Output added below
    // this point would miss the file.
    const zv::FileStatus saved = out.commit();
    if (saved != zv::FileStatus::ok) {
      TCIX_LOG(TCIX_LVL_ERROR, "\nExport file \"%s\" %s.\nConnection Errors were not saved!!\n\n", path,
               zv::file_status_text(saved));
      // An earlier error keeps its place; the write error replaces just a good result.
      if (result == TCIX_OK) result = TCIX_ERR_WRITE;
    }
  }
  return result;
}

}  // extern "C"
