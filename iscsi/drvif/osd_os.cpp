// Operating-system services: the poll thread, plain and interruptible
// sleeps, the AEN map's shared memory, millisecond timers, and the answers
// got without the driver (boot time, driver version, firmware mini-dumps).
// Commands run through the command runner with argument vectors; nothing
// goes through a shell or a temporary file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "osd.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zv/fd.h"
#include "zv/host.h"
#include "zv/paths.h"
#include "zv/runner.h"
#include "zv/safefile.h"

namespace {

// Per port: whether its recorded thread still runs, and a wake-up that
// arrived for its sleep.
std::atomic<int> g_thread_running[isdm::kDeviceCount];
// Shared by the sleeper and its waker under the port's sleepMutex. It stays set until a sleep
// consumes it, so a break that comes before the sleep starts is kept, and several breaks before
// one sleep count as one.
bool g_sleep_broken[isdm::kDeviceCount];

// Allocated by OSD_StartThread. Ownership passes to thread_main once pthread_create succeeds; when
// it fails, the creator still owns the record and frees it.
struct ThreadStart {
  void* (*routine)(void*);
  std::uint32_t device;
};

void* thread_main(void* arg) {
  // The record is copied and freed before the routine starts, so nothing is held on the heap for
  // as long as the thread runs.
  ThreadStart start = *static_cast<ThreadStart*>(arg);
  delete static_cast<ThreadStart*>(arg);
  // The routine gets the port number itself, cast to a pointer, not the address of a number. It
  // must cast the argument back and not dereference it.
  void* rc = start.routine(reinterpret_cast<void*>(static_cast<std::uintptr_t>(start.device)));
  // Cleared only after the routine has returned. From here OSD_ThreadStillRunning answers 0 for
  // this port, although the thread itself may still be on its way out.
  g_thread_running[start.device].store(0);
  return rc;
}

constexpr const char* kModulePath = "/kernel/drivers/scsi/zva4xxx/zva4xxx.ko";
// 64 shifted by 20 bits is 67,108,864 bytes, the most that read_file will take in for a driver
// module.
constexpr std::size_t kModuleMax = 64u << 20;
constexpr const char* kDumpDir = "/opt/Zelvor_Corporation/FW_Dumps";
constexpr const char* kDumpPrefix = "zva4xxx_fw_dump_";
constexpr const char* kDumpSuffix = ".bin.gz";

// Reads a whole regular file into out. A symbolic link as the last path component is refused by
// O_NOFOLLOW. On false, out may hold part of the file and must not be used.
bool read_file(const std::string& path, std::size_t max, std::vector<std::uint8_t>* out) {
  zv::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return false;
  struct stat st{};
  // The test is made on the open descriptor, not on the path, so the file that is judged is the
  // very file that is read.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->clear();
  std::uint8_t chunk[65536];
  while (true) {
    ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Tested before the append, so out never grows past max. A file of exactly max bytes is still
    // accepted.
    if (out->size() + static_cast<std::size_t>(n) > max) return false;
    out->insert(out->end(), chunk, chunk + n);
  }
}

// A plain range test does not depend on the locale and takes negative char values, which
// std::isdigit does not allow.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a bounded decimal number; false when there is none.
bool number_at(std::string_view s, std::size_t* pos, std::uint64_t* value) {
  // Works on a copy of the position: when no digit stands there, neither *pos nor *value is
  // changed.
  std::size_t p = *pos;
  if (p >= s.size() || !is_digit(s[p])) return false;
  std::uint64_t v = 0;
  while (p < s.size() && is_digit(s[p])) {
    // Once v reaches 100,000,000,000 further digits are passed over but not added, so v stays
    // below 10^12. Even times 86400 that fits in 64 bits, and it is still large enough for
    // parse_uptime to reject the total.
    if (v < 100000000000ull) v = v * 10 + static_cast<std::uint64_t>(s[p] - '0');
    ++p;
  }
  *pos = p;
  *value = v;
  return true;
}

// Leaves the position at the end of the text when no digit is left; number_at then returns false.
void skip_to_digit(std::string_view s, std::size_t* pos) {
  while (*pos < s.size() && !is_digit(s[*pos])) ++*pos;
}

// Past the number's following character and the blanks after it.
void next_word(std::string_view s, std::size_t* pos) {
  if (*pos < s.size()) ++*pos;
  while (*pos < s.size() && (s[*pos] == ' ' || s[*pos] == '\t')) ++*pos;
}

}  // namespace

namespace isdm {

// Turns the text after "up" into seconds. For "up 3 days, 4:05" the 3 is read, 'd' adds 259200,
// the 4 is read and found before a colon, and 4:05 adds 14400 + 300, which gives 273900. On false,
// *seconds is unchanged.
bool parse_uptime(std::string_view line, std::uint32_t* seconds) {
  std::size_t up = line.find("up");
  if (up == std::string_view::npos) return false;
  std::size_t p = up + 2;
  skip_to_digit(line, &p);
  std::uint64_t n = 0;
  if (!number_at(line, &p, &n)) return false;
  std::uint64_t total = 0;
  // A number right before a colon is the hours, and the position must stay on the colon. Otherwise
  // it moves on to the first letter of the unit, which picks the branch below.
  if (p >= line.size() || line[p] != ':') next_word(line, &p);
  // Only the day branch goes round again, and it must read another number first, so the loop ends
  // with the line at the latest.
  while (true) {
    char c = p < line.size() ? line[p] : '\0';
    if (c == 'd') {
      total += n * 86400;
      skip_to_digit(line, &p);
      if (!number_at(line, &p, &n)) break;  // days alone
      // Goes round without next_word, which would step over the colon that the hours branch looks
      // for.
      if (p < line.size() && line[p] == ':') continue;
      // For "up 2 days, 17 min" this moves from behind the 17 to the 'm', and the next pass adds
      // 1020 to 172800.
      next_word(line, &p);
    } else if (c == ':') {
      ++p;
      std::uint64_t minutes = 0;
      if (!number_at(line, &p, &minutes)) return false;
      total += n * 3600 + minutes * 60;
      break;
    } else if (c == 'm') {
      total += n * 60;
      break;
    } else {
      // An unknown unit, or a line that ends after the number, is refused rather than guessed at.
      return false;
    }
  }
  // The result must fit in 32 bits; a larger total is an error, not a truncated value.
  if (total > 0xFFFFFFFFull) return false;
  *seconds = static_cast<std::uint32_t>(total);
  return true;
}

namespace {

// "5" "." two characters "." two characters, then the rest of the run must
// hold the marker; with dash_d, "-d" must follow the last pair at once.
bool version_match(std::string_view run, bool dash_d) {
  // The bound keeps all seven characters of the pattern inside the run, and after is at most
  // run.size(), which substr and find accept. In "5.01.02-d0" the match is at 0, after is 7, and
  // "-d" stands there.
  for (std::size_t i = 0; i + 7 <= run.size(); ++i) {
    if (run[i] != '5' || run[i + 1] != '.' || run[i + 4] != '.') continue;
    std::size_t after = i + 7;
    if (dash_d) {
      if (run.substr(after, 2) == "-d") return true;
    } else if (run.find("-k", after) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Collects the module's printable runs and searches them for a version. The runs are views into
// module, so the match is copied out, cut to 79 characters. An empty module has no runs and gives
// false.
bool find_driver_version(std::span<const std::uint8_t> module, std::string* version) {
  std::vector<std::string_view> runs;
  const char* base = reinterpret_cast<const char*>(module.data());
  std::size_t start = 0;
  // Goes one step past the last byte, so that a run reaching the end of the module is closed and
  // recorded too.
  for (std::size_t i = 0; i <= module.size(); ++i) {
    bool printable = i < module.size() && (std::isprint(module[i]) || module[i] == '\t');
    if (printable) continue;
    if (i - start >= 4) runs.emplace_back(base + start, i - start);
    start = i + 1;
  }
  // Every run is tried for the "-d" form before any is tried for the "-k" form, so a "-d" version
  // late in the module wins over a "-k" one near its start.
  for (bool dash_d : {true, false}) {
    for (std::string_view run : runs) {
      if (version_match(run, dash_d)) {
        *version = std::string(run.substr(0, 79));
        return true;
      }
    }
  }
  return false;
}

// Accepts "host" followed by nothing but digits: "host12" gives 12, while "host", "host1a" and
// "host10001" are refused. OSD_CmdMiniDumpNoIoctl relies on this strictness when it puts the name
// into a path.
bool scsi_host_number(const char* name, unsigned* number) {
  if (name == nullptr || std::strncmp(name, "host", 4) != 0) return false;
  std::size_t digits = 0;
  unsigned v = 0;
  for (const char* p = name + 4; *p != '\0'; ++p) {
    // At most five digits get as far as the arithmetic, so v cannot pass 99999 and cannot
    // overflow.
    if (!is_digit(*p) || ++digits > 5) return false;
    v = v * 10 + static_cast<unsigned>(*p - '0');
  }
  if (digits == 0 || v > 10000) return false;
  *number = v;
  return true;
}

// Newest means greatest in byte order: no file time is looked at, so the part after the prefix
// must sort by age. An empty result means that no name fitted.
std::string newest_dump(std::span<const std::string> names, unsigned host) {
  // The closing underscore keeps host 1 from taking the dumps of host 12.
  std::string prefix = std::string(kDumpPrefix) + std::to_string(host) + "_";
  std::string best;
  for (const std::string& n : names) {
    // The length test comes first: it keeps prefix and suffix from overlapping and the subtraction
    // on the next line from wrapping below zero.
    if (n.size() < prefix.size() + std::strlen(kDumpSuffix) || n.compare(0, prefix.size(), prefix) != 0) continue;
    if (n.compare(n.size() - std::strlen(kDumpSuffix), std::string::npos, kDumpSuffix) != 0) continue;
    if (n.find('/') != std::string::npos) continue;
    if (n > best) best = n;
  }
  return best;
}

}  // namespace isdm

// Starts the port's thread and records its handle. When SDIsVMwareOS returns nonzero, the call
// reports success without starting anything. The second argument is ignored.
ZV_API std::uint32_t OSD_StartThread(void* (*routine)(void*), void*, std::uint32_t device) {
  if (SDIsVMwareOS() != 0) return SDMGT_NONE;
  if (routine == nullptr || !isdm::device_index_ok(device)) return SDMGT_COULD_NOT_CREATE_THREAD;
  auto* start = new (std::nothrow) ThreadStart{routine, device};
  if (start == nullptr) return SDMGT_COULD_NOT_CREATE_THREAD;
  // Set before the thread exists. A short routine could otherwise finish and store 0 first, and a
  // 1 stored afterwards would mark a dead thread as running.
  g_thread_running[device].store(1);
  pthread_t thread;
  int rc = pthread_create(&thread, nullptr, thread_main, start);
  if (rc != 0) {
    // No thread took over the record, so the flag and the allocation are both undone here.
    g_thread_running[device].store(0);
    delete start;
    ISDM_TRACE(static_cast<std::int32_t>(device), 80, "OSD_StartThread: Could not create thread, error = %d\n", rc);
    return SDMGT_COULD_NOT_CREATE_THREAD;
  }
  globalDevice[device].aenThreadHandle = thread;
  return SDMGT_NONE;
}

ZV_API std::int32_t OSD_ThreadStillRunning(pthread_t thread) {
  for (int d = 0; d < isdm::kDeviceCount; ++d) {
    // The flag is looked at first: a handle stays in the table after its thread has finished, and
    // alone would prove nothing.
    if (g_thread_running[d].load() != 0 && pthread_equal(globalDevice[d].aenThreadHandle, thread) != 0) return 1;
  }
  return 0;
}

ZV_API void OSD_SleepMillis(std::uint32_t ms) { zv::sleep_ms(ms); }

ZV_API std::int32_t OSD_SetupSleep(std::uint32_t device) {
  if (!isdm::device_index_ok(device)) return -1;
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // A second call changes nothing, since initialising a condition or mutex that is already in use
  // is undefined.
  if (e.sleepReady) return 0;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // The wait measures elapsed time: a clock set back must not stretch it.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&e.sleepCond, &attr);
  pthread_condattr_destroy(&attr);
  pthread_mutex_init(&e.sleepMutex, nullptr);
  g_sleep_broken[device] = false;
  // Set last, because OSD_SleepWithSignal and OSD_BreakSleep take it as proof that the condition
  // and the mutex exist.
  e.sleepReady = 1;
  return 0;
}

// Returns 1 when broken, 0 when the full time passed and -1 on an error. A break already waiting
// makes it return 1 without sleeping.
ZV_API std::int32_t OSD_SleepWithSignal(std::uint32_t device, std::uint32_t ms) {
  if (!isdm::device_index_ok(device) || !globalDevice[device].sleepReady) return -1;
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  timespec deadline{};
  if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) return -1;
  // The wait is split so that tv_nsec stays below one second. With 1500 ms at scale 1 and a clock
  // at 0.7 s past the second, 700,000,000 + 500,000,000 carries one: tv_sec grows by 2 and tv_nsec
  // becomes 200,000,000.
  std::uint64_t wait_ns = static_cast<std::uint64_t>(static_cast<double>(ms) * zv::sleep_scale() * 1e6);
  std::uint64_t ns = static_cast<std::uint64_t>(deadline.tv_nsec) + wait_ns % 1000000000ull;
  deadline.tv_sec += static_cast<time_t>(wait_ns / 1000000000ull + ns / 1000000000ull);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000ull);
  if (pthread_mutex_lock(&e.sleepMutex) != 0) return -1;
  // The wait is repeated because a condition may wake without a signal; only the flag or a nonzero
  // result ends it.
  int rc = 0;
  while (!g_sleep_broken[device] && rc == 0) rc = pthread_cond_timedwait(&e.sleepCond, &e.sleepMutex, &deadline);
  // Read and cleared while the mutex is still held, so a later break is kept for the next sleep. A
  // break that arrives together with the timeout counts as a break.
  bool broken = g_sleep_broken[device];
  g_sleep_broken[device] = false;
  pthread_mutex_unlock(&e.sleepMutex);
  if (broken) return 1;
  return rc == ETIMEDOUT ? 0 : -1;
}

ZV_API std::int32_t OSD_BreakSleep(std::uint32_t device) {
  if (!isdm::device_index_ok(device) || !globalDevice[device].sleepReady) return -1;
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (pthread_mutex_lock(&e.sleepMutex) != 0) return -1;
  // Set under the mutex, so it cannot slip in between the sleeper's test of the flag and the start
  // of its wait.
  g_sleep_broken[device] = true;
  int rc = pthread_cond_signal(&e.sleepCond);
  // The unlock stands first in the test, so the mutex is released even when the signal failed.
  if (pthread_mutex_unlock(&e.sleepMutex) != 0 || rc != 0) return -1;
  return 0;
}

// Creates the segment for key or attaches to the one that exists, and tells through *created which
// it was. The three results are written only on success. The name argument is ignored.
ZV_API SDMGT_STATUS OSD_CreateSharedMemory(void** address, const char*, key_t key, std::int32_t* id,
                                           std::int32_t* created) {
  if (address == nullptr || id == nullptr || created == nullptr) return SDMGT_CREATE_SHARED_MEMORY_FAILED;
  // The owner may attach; nobody else can.
  int shm = shmget(key, isdm::kAenSegmentSize, IPC_CREAT | IPC_EXCL | 0600);
  bool made = shm >= 0;
  if (!made) {
    if (errno != EEXIST) return SDMGT_CREATE_SHARED_MEMORY_FAILED;
    // Without IPC_CREAT this only finds a segment, and it fails if the existing one is smaller
    // than the size asked for.
    shm = shmget(key, isdm::kAenSegmentSize, 0);
    if (shm < 0) {
      SDfprintfND(__FILE__, __LINE__, 80, "OSD_CreateSharedMemory: Could not get id, error = %d\n", errno);
      return SDMGT_CREATE_SHARED_MEMORY_FAILED;
    }
  }
  void* at = shmat(shm, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    SDfprintfND(__FILE__, __LINE__, 80, "OSD_CreateSharedMemory: Could not attach, error = %d\n", errno);
    // Only a segment made by this call is removed; one that was found may be in use by other
    // processes.
    if (made) shmctl(shm, IPC_RMID, nullptr);
    return SDMGT_CREATE_SHARED_MEMORY_FAILED;
  }
  *address = at;
  *id = shm;
  *created = made ? 1 : 0;
  return SDMGT_NONE;
}

// Detaches, and removes the segment when forced or when its user count is 0. The count is only
// read here, not lowered. With a null address users stays 1, so only force removes the segment.
ZV_API std::int32_t OSD_FreeSharedMemory(void* address, std::int32_t id, std::int32_t force) {
  std::uint32_t users = 1;
  int rc = 0;
  if (address != nullptr) {
    // Read while still attached: the segment may be gone afterwards.
    std::memcpy(&users, static_cast<const std::uint8_t*>(address) + isdm::kAenUserCountOffset, sizeof users);
    rc = shmdt(address);
  }
  if (force != 0 || users == 0) rc = shmctl(id, IPC_RMID, nullptr);
  return rc;
}

ZV_API void startCmdMilliTimer(std::uint64_t* start) {
  if (start != nullptr) *start = zv::monotonic_ms();
}

// True only past the limit: with 3 tries of 1000 ms, 3000 ms gives 0 and 3001 gives 1. The product
// is taken in 64 bits so that it cannot overflow.
ZV_API std::int32_t checkCmdTimeExceeded(std::uint64_t start, std::uint32_t tries, std::uint32_t interval) {
  std::uint32_t elapsed = static_cast<std::uint32_t>(zv::monotonic_ms() - start);
  return elapsed > static_cast<std::uint64_t>(tries) * interval ? 1 : 0;
}

ZV_API std::int32_t getTimePidString(char* buffer, std::int32_t length) {
  if (buffer == nullptr) return -1;
  if (length <= 0) return 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t secs = now.tv_sec;
  char when[32] = {};
  ctime_r(&secs, when);
  // ctime_r ends its 24 characters with a newline, which the precision cuts off. The milliseconds
  // are padded to five digits, so 42 prints as 00042. A short buffer gets a truncated but
  // terminated text.
  std::snprintf(buffer, static_cast<std::size_t>(length), "PID=%d;[%.24s:%05d]", static_cast<int>(getpid()), when,
                static_cast<int>(now.tv_nsec / 1000000));
  return 0;
}

// Takes the uptime from the wall clock. boot_time must have room for two values; the second is set
// to 0. As parse_uptime yields whole minutes, two calls may differ by some seconds.
ZV_API SDMGT_STATUS OSD_GetSystemBootTime(std::uint32_t* boot_time) {
  if (boot_time == nullptr) return SDMGT_INVALID_PARAMETER;
  std::string out;
  int rc = zv::run_command({"uptime"}, &out);
  if (rc != 0) {
    // Drops whatever the failed first try printed, so that it cannot stand in front of the second
    // try's line.
    out.clear();
    rc = zv::run_command({"/usr/bin/uptime"}, &out);
  }
  if (rc != 0) return SDMGT_UNKNOWN;
  std::string line = out.substr(0, out.find('\n')).substr(0, 79);
  std::uint32_t up = 0;
  if (!isdm::parse_uptime(line, &up)) {
    SDfprintfND(__FILE__, __LINE__, 80, "OSD_GetSystemBootTime: unreadable uptime line\n");
    return SDMGT_UNKNOWN;
  }
  boot_time[0] = static_cast<std::uint32_t>(zv::wall_seconds() - up);
  boot_time[1] = 0;
  return SDMGT_NONE;
}

// Reads the version out of the module file of the running kernel release, so it tells what is
// installed on disk. The caller's buffer must hold 80 bytes.
ZV_API std::int32_t OSD_GetDriverVersionNoIoctl(char* version) {
  if (version == nullptr) return -1;
  struct utsname u{};
  if (zv::host_uname(&u) != 0) return -1;
  // The release becomes one path component.
  std::string_view release(u.release);
  if (release.empty() || release == "." || release == ".." || release.find('/') != std::string_view::npos) return -1;
  std::vector<std::uint8_t> module;
  if (!read_file(zv::sys_path("/lib/modules/" + std::string(release) + kModulePath), kModuleMax, &module)) return -1;
  std::string found;
  if (!isdm::find_driver_version(module, &found)) return -1;
  std::snprintf(version, 80, "%s", found.c_str());
  return 0;
}

// A trigger that did not reach the driver is an error: taken for done, the
// dump fetched next would be an older one.
ZV_API SDMGT_STATUS OSD_CmdMiniDumpNoIoctl(const char* host) {
  unsigned number = 0;
  if (!isdm::scsi_host_number(host, &number)) {
    SDfprintfND(__FILE__, __LINE__, 80, "OSD_CmdMiniDumpNoIoctl: Error  - bad host name.\n");
    return SDMGT_INVALID_PARAMETER;
  }
  std::string path = zv::sys_path("/sys/class/scsi_host/" + std::string(host) + "/device/fw_dump");
  zv::UniqueFd fd(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  // Worked out at once, while errno still belongs to the open; the write and the trace may change
  // it.
  const bool missing = fd.get() < 0 && errno == ENOENT;
  // The command must go out in one write, so a short write counts as a failure too.
  if (fd.get() < 0 || write(fd.get(), "2\n", 2) != 2) {
    SDfprintfND(__FILE__, __LINE__, 80,
                "OSD_CmdMiniDumpNoIoctl: Error  - Error with System Command1,  rcs=0x%x.\n", errno);
    return missing ? SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION : SDMGT_UNKNOWN;
  }
  return SDMGT_NONE;
}

// Unpacks the host's newest dump into out_path. The checks run from support to host name to dump,
// and the output file is opened only when there is something to put into it.
ZV_API SDMGT_STATUS OSD_GetMiniDumpNoIoctl(const char* host, const char* out_path) {
  if (host == nullptr || out_path == nullptr || *out_path == '\0') return SDMGT_INVALID_PARAMETER;
  bool udev = false;
  for (const char* script : {"/lib/udev/zva4xxx.sh", "/lib/udev/zva4xxx_udev.sh"}) {
    // The open serves as the test that the script is there and readable; one of the two is enough.
    zv::UniqueFd fd(open(zv::sys_path(script).c_str(), O_RDONLY | O_CLOEXEC));
    udev = udev || fd.get() >= 0;
  }
  if (!udev) {
    SDfprintfND(__FILE__, __LINE__, 80,
                "OSD_GetMiniDumpNoIoctl: UDEV Mini-Dump Not Supported, Udev Package not installed no file: "
                "/lib/udev/zva4xxx*.sh \n");
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  }
  unsigned number = 0;
  if (!isdm::scsi_host_number(host, &number)) return SDMGT_INVALID_PARAMETER;
  std::string dir = zv::sys_path(kDumpDir);
  std::vector<std::string> names;
  // A directory that cannot be opened leaves the list empty and ends in the same answer as one
  // without dumps.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
  }
  std::string newest = isdm::newest_dump(names, number);
  if (newest.empty()) return SDMGT_NO_VALID_CORE_DUMP;
  // A new file of the owner's alone (a dump may hold secrets), written as the
  // decompressor hands the dump over: it is never held whole in memory.
  zv::SafeWriter out(0600);
  if (out.open(out_path) != zv::FileStatus::ok) return SDMGT_PERSISTENT_STORAGE_ERROR;
  const int rc = zv::run_command_each({"gunzip", "-c", dir + "/" + newest},
                                      [&out](const char* data, std::size_t size) { return out.write(data, size); });
  // A dump that was there but could not be written is a file failure.
  if (rc == -2) return SDMGT_PERSISTENT_STORAGE_ERROR;
  if (rc != 0) return SDMGT_NO_VALID_CORE_DUMP;
  // Reached only after gunzip ended with 0, so a dump that broke off half way is never committed.
  if (out.commit() != zv::FileStatus::ok) return SDMGT_PERSISTENT_STORAGE_ERROR;
  return SDMGT_NONE;
}
