// Reading a port's statistics in host order, and the reset baselines: files
// under /tmp holding the counters of the moment of a reset, which later
// displays subtract.
#include "stats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "port_ops.h"
#include "stats_fields.h"
#include "support/tcix_log.h"
#include "tcix/engine_abi.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"
#include "zv/paths.h"
#include "zv/safefile.h"

using tcixstats::Field;
using tcixstats::Gen;

namespace {

// mksign writes this value and stats_get_stats demands it, so changing it or kVersion makes the
// baselines already on disk count as absent.
constexpr std::uint32_t kSignature = 0x1ABCDEF9;
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kFeatureNotSupported = 0x2000009b;

// Widens a 4-byte field to 64 bits so that one comparison and one subtraction serve both widths.
// Any width other than 4 is read as 8 bytes, and memcpy puts no alignment demand on the field's
// offset.
std::uint64_t value_at(const void* record, const Field& f) {
  const auto* p = static_cast<const std::uint8_t*>(record) + f.offset;
  if (f.width == 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The 4-byte branch keeps the low 32 bits. Nothing is lost for a difference, because
// stats_A_minus_B never returns more than its first argument, which came from a field of the same
// width.
void store_at(void* record, const Field& f, std::uint64_t v) {
  auto* p = static_cast<std::uint8_t*>(record) + f.offset;
  if (f.width == 4) {
    const auto w = static_cast<std::uint32_t>(v);
    std::memcpy(p, &w, 4);
  } else {
    std::memcpy(p, &v, 8);
  }
}

// Swaps in place just the fields flagged kReversed. A second pass would swap them back, so it must
// run exactly once per record read; read_stats does that run.
void fix_endian(Gen g, void* record) {
  if (record == nullptr) return;
  for (const Field& f : tcixstats::fields(g))
    if ((f.flags & tcixstats::kReversed) != 0)
      hbaDiag_chg_endian(static_cast<std::uint8_t*>(record) + f.offset, f.width);
}

// Counts the fields selected by cmp that stand below the baseline: 5 against 9 counts, 9 against 9
// does not. A null record gives -1, which the "> 0" test in apply_baseline does not take for a
// restart.
int neg_cnt(Gen g, const void* current, const void* baseline, int cmp) {
  if (current == nullptr || baseline == nullptr) return -1;
  int n = 0;
  for (const Field& f : tcixstats::fields(g))
    if ((f.flags & cmp) != 0 && value_at(current, f) < value_at(baseline, f)) ++n;
  return n;
}

// Stores only the fields selected by cmp and leaves the rest of out as the caller had it, so out
// should be initialised beforehand.
int diff(Gen g, void* out, const void* current, const void* baseline, int cmp) {
  if (out == nullptr || current == nullptr || baseline == nullptr) return TCIX_ERR_INVALID_PARAM;
  for (const Field& f : tcixstats::fields(g))
    if ((f.flags & cmp) != 0) store_at(out, f, stats_A_minus_B(value_at(current, f), value_at(baseline, f)));
  return 0;
}

// The 4010 and 4022 fail on any device status; the later chips take the
// device library's "not on this model" as an empty but valid read.
template <typename Record, typename Call>
int read_stats(int instance, Record* record, Gen g, Call call, const char* name, bool tolerant) {
  const SDMGT_STATUS rc = call(HBA_GetDevice(instance), record);
  if (tolerant) {
    TCIX_LOG(TCIX_LVL_TRACE, "%s sdmrc=0x%x (rc=0x%x)\n", name, static_cast<unsigned>(rc), 0);
  } else {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call %s sdmrc=0x%x (rc=0x%x)\n", instance, name, static_cast<unsigned>(rc),
             0);
  }
  if (rc != SDMGT_NONE) {
    if (!tolerant) {
      TCIX_LOG(TCIX_LVL_ERROR, "inst %d %s return code = 0x%x\n", instance, name, static_cast<unsigned>(rc));
      return TCIX_ERR_HBA_STATISTICS;
    }
    TCIX_LOG(TCIX_LVL_TRACE, "%s return code = 0x%x\n", name, static_cast<unsigned>(rc));
    // Even on the later chips this is the one failure status let through. It falls on to the swap
    // below and returns 0, and since the callers here pass a zero-filled record, a call that wrote
    // nothing shows as zero counters.
    if (rc != kFeatureNotSupported) {
      TCIX_LOG(TCIX_LVL_ERROR, "%s return code = 0x%x\n", name, static_cast<unsigned>(rc));
      return TCIX_ERR_HBA_STATISTICS;
    }
    TCIX_LOG(TCIX_LVL_TRACE, "After Reset %s return code = 0x%x\n", name, 0u);
  }
  fix_endian(g, record);
  return 0;
}

// A login name is only letters, digits, '.', '_' and '-' in a file name.
std::string user_part() {
  // An empty result means the login name could not be had; stats_get_reset_file_name then leaves
  // the user part out.
  char name[256] = {};
  int size = sizeof name;
  if (OS_get_usr_name(name, &size) != 0) return {};
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    // Replacing the other characters also keeps a '/' from adding a directory to the path: "a/b"
    // becomes "a_b".
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                    *c == '.' || *c == '_' || *c == '-';
    out += ok ? *c : '_';
  }
  return out;
}

// A baseline is trusted only when it is a regular file of this user.
bool own_regular(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid(); }

// Removes the name only when it still is the file that was checked.
void unlink_checked(const std::string& path, const struct stat* expected) {
  struct stat st{};
  // lstat judges the name itself, so a symbolic link fails the regular-file test instead of being
  // followed to its target.
  if (lstat(path.c_str(), &st) != 0 || !own_regular(st)) return;
  // Device and inode together identify a file. With a null expected this comparison is skipped and
  // just the type and owner test above applies.
  if (expected != nullptr && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino)) return;
  unlink(path.c_str());
}

// Resumes after a short write and retries one interrupted by a signal. A result of 0 counts as
// failure, since going on without progress could loop forever.
bool write_all(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Returns the bytes actually read, which is less than n at end of file or on an error. Callers
// compare the count with the size they need, so both cases look the same to them.
std::size_t read_up_to(int fd, void* data, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// 0 stands for an unknown model and makes stats_get_stats skip its check of the record length.
std::uint32_t expected_length(std::uint32_t model) {
  if (model == 0x4032) return sizeof(STATISTICSISCSI4032);
  if (CORE_IsiSCSIGen2ChipSupported(model) != 0) return sizeof(STATISTICSISCSI8242);
  if (model == 0x4022) return sizeof(STATISTICSISCSIEXT);
  if (model == 0x4010) return sizeof(STATISTICSISCSI);
  return 0;
}

}  // namespace

namespace tcixstats {

// On false *g is left unset, so callers must return before using it.
bool generation_of(std::uint32_t model, Gen* g) {
  if (model == 0x4010) *g = Gen::k4010;
  else if (model == 0x4022) *g = Gen::k4022;
  else if (model == 0x4032) *g = Gen::k4032;
  else if (CORE_IsiSCSIGen2ChipSupported(model) != 0) *g = Gen::k8242;
  else return false;
  return true;
}

// The untyped record must have room for at least record_size(g) bytes of the matching structure,
// because the cast tells the callee nothing about the real size.
int read_current(Gen g, int instance, void* record) {
  switch (g) {
    case Gen::k4010: return stats_4010_get_current(instance, static_cast<STATISTICSISCSI*>(record));
    case Gen::k4022: return stats_4022_get_current(instance, static_cast<STATISTICSISCSIEXT*>(record));
    case Gen::k4032: return stats_4032_get_current(instance, static_cast<STATISTICSISCSI4032*>(record));
    default: return stats_8242_get_current(instance, static_cast<STATISTICSISCSI8242*>(record));
  }
}

// Only the 8242 generation splits its comparison by level. The other three compare both flag
// groups whatever the level, though the level still selects which baseline file is used.
int compared_flag(Gen g, int level) {
  return g == Gen::k8242 ? tcixstats::level_flag_cmp(level) : (tcixstats::kCmp0 | tcixstats::kCmp1);
}

// Subtracts the baseline of (tableInst, level) from current; a baseline that
// cannot be read is ignored, one that counters went below is removed.
void apply_baseline(Gen g, const hbaEntry_t* hba, int level, void* current) {
  const std::size_t n = record_size(g);
  // out starts at zero because diff fills only the compared fields. The copy back at the end
  // replaces the whole record, so the remaining fields become 0.
  std::vector<std::uint8_t> baseline(n, 0), out(n, 0);
  STATS_BASELINE_HEADER expected;
  mksign(&expected, hba->hbaModel, static_cast<std::uint32_t>(hba->tableInst));
  const std::string path = zv::sys_path(stats_get_reset_file_name(hba->tableInst, level));
  // current has not been touched yet, so without a usable baseline the display shows the device's
  // absolute counters.
  if (stats_get_stats(path.c_str(), &expected, baseline.data(), static_cast<std::uint32_t>(n)) != 0) return;
  const int cmp = compared_flag(g, level);
  // One counter below its baseline is enough. If 1000 was stored and the device now says 3,
  // subtracting would hide real counts behind clamped zeros, so the absolute values are kept.
  if (neg_cnt(g, current, baseline.data(), cmp) > 0) {
    // The counters restarted since the reset: the baseline means nothing now.
    unlink_checked(path, nullptr);
    return;
  }
  // With 1500 now and 1000 in the baseline, the field becomes 500.
  diff(g, out.data(), current, baseline.data(), cmp);
  std::memcpy(current, out.data(), n);
}

}  // namespace tcixstats

// Swaps bytes from both ends inward: 01 02 03 04 becomes 04 03 02 01 and 2 is returned. The return
// value is half the length even when buffer is null and nothing was swapped.
ZV_API int hbaDiag_chg_endian(std::uint8_t* buffer, unsigned length) {
  if (buffer != nullptr)
    for (unsigned i = 0; i < length / 2; ++i) std::swap(buffer[i], buffer[length - 1 - i]);
  return static_cast<int>(length / 2);
}

// The final false makes every non-success device status an error.
ZV_API int stats_4010_get_current(int instance, STATISTICSISCSI* record) {
  return read_stats(instance, record, Gen::k4010, SDGetStatisticsiSCSI, "SDGetStatisticsiSCSI", false);
}
ZV_API int stats_4022_get_current(int instance, STATISTICSISCSIEXT* record) {
  return read_stats(instance, record, Gen::k4022, SDGetStatisticsiSCSIExtend, "SDGetStatisticsiSCSIExtend", false);
}
// The final true lets the "not supported" status through as a successful read.
ZV_API int stats_4032_get_current(int instance, STATISTICSISCSI4032* record) {
  return read_stats(instance, record, Gen::k4032, SDGetStatisticsiSCSI4032, "SDGetStatisticsiSCSI4032", true);
}
ZV_API int stats_8242_get_current(int instance, STATISTICSISCSI8242* record) {
  return read_stats(instance, record, Gen::k8242, SDGetStatisticsiSCSI8242, "SDGetStatisticsiSCSI8242", true);
}

// These four are for records fetched by other means. The get_current functions have already
// swapped theirs, and another call would undo it.
ZV_API void fixEndianStats(STATISTICSISCSI* record) { fix_endian(Gen::k4010, record); }
ZV_API void fixEndianStats4022(STATISTICSISCSIEXT* record) { fix_endian(Gen::k4022, record); }
ZV_API void fixEndianStats4032(STATISTICSISCSI4032* record) { fix_endian(Gen::k4032, record); }
ZV_API void fixEndianStats8242(STATISTICSISCSI8242* record) { fix_endian(Gen::k8242, record); }

// Instance 1, level 0 and user "joe" give "/tmp/czvitcli-hba-stats.1.joe.bin"; all non-zero levels
// share "-port-stats". The result lives in a static buffer that the next call overwrites, so
// callers needing it longer must copy it, and threads must not call this at the same time.
const char* stats_get_reset_file_name(int tableInst, int level) {
  static char name[257];
  const char* word = level == 0 ? "-hba-stats" : "-port-stats";
  const int head = std::snprintf(name, sizeof name, "%ctmp%c%s%s.%d", '/', '/', "czvitcli", word, tableInst);
  std::string user = user_part();
  // The login name gives way so that ".bin" always fits.
  const std::size_t room = sizeof name - 1 - static_cast<std::size_t>(head) - std::strlen(".bin");
  if (!user.empty() && room > 1) {
    if (user.size() > room - 1) user.resize(room - 1);
    std::snprintf(name + head, sizeof name - static_cast<std::size_t>(head), ".%s.bin", user.c_str());
  } else {
    std::snprintf(name + head, sizeof name - static_cast<std::size_t>(head), ".bin");
  }
  return name;
}

void mksign(STATS_BASELINE_HEADER* header, std::uint32_t hbaModel, std::uint32_t tableInst) {
  if (header == nullptr) return;
  // Clears the reserved words too, so that no indeterminate stack bytes reach the file.
  std::memset(header, 0, sizeof *header);
  header->signature = kSignature;
  header->hbaModel = hbaModel;
  header->tableInst = tableInst;
  header->version = kVersion;
}

// Written beside the final name and renamed over it, so a link or file
// planted at the predictable name is replaced, never written through.
int stats_set_stats(const char* path, const STATS_BASELINE_HEADER* header, const void* record, std::uint32_t length) {
  if (path == nullptr || header == nullptr || record == nullptr) return 1;
  const std::string target = path;
  const std::size_t slash = target.rfind('/');
  // The temporary file goes into the target's own directory because rename cannot cross file
  // systems. A path without a slash puts it in the working folder.
  std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".czvitcli.XXXXXX";
  // mkstemp creates the file exclusively and overwrites the X characters in temp, so temp then
  // holds the real name for the rename or the clean-up.
  const int fd = mkstemp(temp.data());
  if (fd < 0) return 1;
  bool ok = fchmod(fd, 0600) == 0 && write_all(fd, header, sizeof *header) && write_all(fd, record, length);
  // On disk before it takes the old baseline's place.
  ok = ok && fsync(fd) == 0;
  // close stands first in the expression so that the descriptor is released even when an earlier
  // step failed. Its own failure also prevents the rename.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), target.c_str()) == 0) return 0;
  // The failure's own reason, not the clean-up's, is what the caller reports.
  const int e = errno;
  unlink(temp.c_str());
  errno = e;
  return 1;
}

// Returns 0 only when header and record were both read in full and the header matches. On failure
// record may be partly overwritten, so its contents must then be discarded.
int stats_get_stats(const char* path, const STATS_BASELINE_HEADER* expected, void* record, std::uint32_t length) {
  if (path == nullptr || expected == nullptr || record == nullptr) return 1;
  // O_NOFOLLOW refuses a symbolic link at the final name, and O_NONBLOCK keeps the open from
  // hanging on a FIFO placed there.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  TCIX_LOG(TCIX_LVL_LOW, "inside stats get stats function\n");
  if (fd < 0) return 1;
  struct stat st{};
  int rc = 1;
  STATS_BASELINE_HEADER h{};
  // fstat looks at the opened descriptor, so the file checked is the very file read below, even if
  // the name is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !own_regular(st)) {
    // Not this user's regular file: as good as no baseline.
  } else if (read_up_to(fd, &h, sizeof h) != sizeof h) {
    TCIX_LOG(TCIX_LVL_LOW, "read size not 1\n");
  } else if (h.signature != expected->signature || expected->signature != kSignature ||
             h.version != expected->version || h.tableInst != expected->tableInst ||
             h.hbaModel != expected->hbaModel) {
    TCIX_LOG(TCIX_LVL_LOW, "No Good\n");
  } else if (const std::uint32_t want = expected_length(expected->hbaModel); want != 0 && want != length) {
    TCIX_LOG(TCIX_LVL_LOW, "No Good-level2\n");
  } else if (read_up_to(fd, record, length) != length) {
    TCIX_LOG(TCIX_LVL_LOW, "No Good level 2\n");
  } else {
    rc = 0;
  }
  close(fd);
  return rc;
}

// Clamps at zero: 10 - 7 gives 3, while 7 - 10 gives 0 instead of wrapping to a value near 2^64.
ZV_API std::uint64_t stats_A_minus_B(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
std::uint32_t stats_A_minus_B_v2(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// The level argument of 0 is only a placeholder here and in the 4022 and 4032 variants, since
// compared_flag ignores it for those chips.
ZV_API int stats_4010_neg_cnt(const STATISTICSISCSI* current, const STATISTICSISCSI* baseline) {
  return neg_cnt(Gen::k4010, current, baseline, tcixstats::compared_flag(Gen::k4010, 0));
}
ZV_API int stats_4022_neg_cnt(const STATISTICSISCSIEXT* current, const STATISTICSISCSIEXT* baseline) {
  return neg_cnt(Gen::k4022, current, baseline, tcixstats::compared_flag(Gen::k4022, 0));
}
ZV_API int stats_4032_neg_cnt(const STATISTICSISCSI4032* current, const STATISTICSISCSI4032* baseline) {
  return neg_cnt(Gen::k4032, current, baseline, tcixstats::compared_flag(Gen::k4032, 0));
}
// Here the level matters: it decides which group of fields is compared.
ZV_API int stats_8242_neg_cnt(const STATISTICSISCSI8242* current, const STATISTICSISCSI8242* baseline, int level) {
  return neg_cnt(Gen::k8242, current, baseline, tcixstats::compared_flag(Gen::k8242, level));
}
ZV_API int stats_4010_diff(STATISTICSISCSI* out, const STATISTICSISCSI* current, const STATISTICSISCSI* baseline) {
  return diff(Gen::k4010, out, current, baseline, tcixstats::compared_flag(Gen::k4010, 0));
}
ZV_API int stats_4022_diff(STATISTICSISCSIEXT* out, const STATISTICSISCSIEXT* current,
                           const STATISTICSISCSIEXT* baseline) {
  return diff(Gen::k4022, out, current, baseline, tcixstats::compared_flag(Gen::k4022, 0));
}
ZV_API int stats_4032_diff(STATISTICSISCSI4032* out, const STATISTICSISCSI4032* current,
                           const STATISTICSISCSI4032* baseline) {
  return diff(Gen::k4032, out, current, baseline, tcixstats::compared_flag(Gen::k4032, 0));
}
ZV_API int stats_8242_diff(STATISTICSISCSI8242* out, const STATISTICSISCSI8242* current,
                           const STATISTICSISCSI8242* baseline, int level) {
  return diff(Gen::k8242, out, current, baseline, tcixstats::compared_flag(Gen::k8242, level));
}

// A failed read or write is reported, not passed off as a completed reset.
ZV_API int stats_reset_statistics_implementation(int instance, int level) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  Gen g;
  // An unknown model counts as success, with no device read and no file written.
  if (!tcixstats::generation_of(hba->hbaModel, &g)) return 0;
  std::vector<std::uint8_t> record(tcixstats::record_size(g), 0);
  // The device is read before the file is touched, so a failed read leaves an earlier baseline in
  // force.
  if (tcixstats::read_current(g, instance, record.data()) != 0) return TCIX_ERR_HBA_STATISTICS;
  STATS_BASELINE_HEADER header;
  mksign(&header, hba->hbaModel, static_cast<std::uint32_t>(hba->tableInst));
  const std::string path = zv::sys_path(stats_get_reset_file_name(hba->tableInst, level));
  if (stats_set_stats(path.c_str(), &header, record.data(), static_cast<std::uint32_t>(record.size())) != 0) {
    // Saved first because the logging call may itself change errno.
    const int e = errno;
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d The statistics baseline %s could not be written: %s\n", hba->tableInst,
             path.c_str(), std::strerror(e));
    return TCIX_ERR_WRITE;
  }
  return 0;
}

// Once the port is found the result is 0, even when there was no baseline or it could not be
// removed; the reason goes to the trace log only.
ZV_API int stats_UNreset_statistics_implementation(int instance, int level) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  const char* name = stats_get_reset_file_name(hba->tableInst, level);
  const std::string path = zv::sys_path(name);
  struct stat st{};
  int rc = -1;
  if (lstat(path.c_str(), &st) != 0) {
    // errno from lstat: the file is not there.
  } else if (!own_regular(st)) {
    // lstat succeeded and left no reason in errno, so one is set for the trace below.
    errno = EPERM;
  } else {
    rc = unlink(path.c_str());
  }
  if (rc != 0) {
    const int e = errno;
    TCIX_LOG(TCIX_LVL_TRACE, "Issue with unlink: %s for file: %s\n", std::strerror(e), name);
    TCIX_LOG(TCIX_LVL_TRACE, "unlink returned errno = %d (%s)\n", e, std::strerror(e));
  }
  return 0;
}

ZV_API int stats_reset(void) { return TCIX_ERR_INVALID_PARAM; }

ZV_API int stats_4032_set_reset_values(void) {
  STATISTICSISCSI4032 a{};
  a.ExtraCount32B[85] = 100;  // RxAsyncTargetResets, offset 1028
  static_assert(offsetof(STATISTICSISCSI4032, ExtraCount32B) + 85 * 4 == 1028);
  std::printf("SIZE=%u (%u)\n", static_cast<unsigned>(sizeof a), static_cast<unsigned>(sizeof a));
  // The round trip goes through a scratch file in the working folder,
  // replaced whole and never written through a link planted at its name.
  const bool written = zv::write_bytes("temp1.bin", &a, sizeof a) == zv::FileStatus::ok;
  // Clearing the record proves that the printed value came from the file: it prints 100 after a
  // complete round trip and 0 when the write or the read failed.
  std::memset(&a, 0, sizeof a);
  std::vector<std::uint8_t> back;
  if (written && zv::read_file("temp1.bin", sizeof a, back) == zv::FileStatus::ok && back.size() == sizeof a)
    std::memcpy(&a, back.data(), sizeof a);
  std::printf("A.RxAsyncTargetResets= %lu\n", static_cast<unsigned long>(a.ExtraCount32B[85]));
  return 0;
}
