/*
 * Carries out the engine's operating system work on Linux: start-up, host facts, console messages,
 * a shared mutex, login checks, driver package queries and an update command run on its own
 * thread. OSSInitialize comes first, since it fills the host globals that later calls read and
 * creates the mutex behind the critical section calls. The package queries check the suffix,
 * unpack with tar and scan for an installer name. The answer comes from that name or, for an inbox
 * installer, from a file its program generates. Paths given to open_file pass through map_path,
 * which can send a few system folders to another root.
 */
#include "core/ossimpl.h"

#include <crypt.h>
#include <dirent.h>
#include <grp.h>
#include <hbaapi.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/host.h"
#include "zv/paths.h"
#include "zv/runner.h"
#include "zv/safefile.h"
#include "zv/secret.h"

namespace {

// The size comes from the array type, so a pointer does not compile here. The text must not be
// null, as its length is taken at once.
template <std::size_t N>
void set_text(char (&field)[N], const char* text) {
  zv::copy_field(field, N, text, std::strlen(text));
}

// Matches whole path components: "/etc" accepts "/etc" and "/etc/hosts" but not "/etcetera".
// Reading path[n] is in bounds, because equal first n characters mean the path is at least that
// long.
bool has_prefix_dir(const char* path, const char* dir) {
  std::size_t n = std::strlen(dir);
  return std::strncmp(path, dir, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

// The length test comes first, since a suffix longer than the text would put the compared address
// before its start.
bool ends_with(const char* text, const char* suffix) {
  std::size_t t = std::strlen(text);
  std::size_t s = std::strlen(suffix);
  return t >= s && std::strcmp(text + t - s, suffix) == 0;
}

bool contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// ---- driver packages

// A package name names a file of the driver directory: no directories, and
// nothing tar could take for an option.
bool safe_package_name(const char* name) {
  return name != nullptr && *name != '\0' && *name != '-' && std::strchr(name, '/') == nullptr;
}

// The generated version file is a few lines; anything far larger is not it.
constexpr std::size_t kMaxVersionFile = 64 * 1024;

// The driver directory below the base directory: the package lies there
// and is unpacked beside itself, so the names the queries give stay valid
// for the caller.
std::string driver_dir(const char* base) { return std::string(base) + "/driver"; }

// Whether the package name ends in one of the suffixes; logs the message
// when it does not.
bool package_named(const char* base, const char* package, const char* suffix, const char* other,
                   const char* message) {
  // A null base or package is refused here as well, so callers use both afterwards without testing
  // them again.
  if (base != nullptr && package != nullptr &&
      (ends_with(package, suffix) || (other != nullptr && ends_with(package, other))))
    return true;
  CoreLogMessage(3, "%s", message);
  return false;
}

// Unpacks the package into the driver directory; false after the failure
// was logged for the caller.
bool unpack(const char* base, const char* package, const char* caller) {
  bool ok = false;
  if (safe_package_name(package)) {
    const std::string dir = driver_dir(base);
    std::string listing;
    ok = zv::run_command({"tar", "-xzvf", dir + "/" + package, "-C", dir}, &listing) == 0;
  }
  if (!ok) CoreLogMessage(3, "%s: system command for unzipping failed; driver version retrieval aborted!", caller);
  return ok;
}

// An entry the package brought, used only as what it claims to be: a
// directory, or a regular file, and never a link that could lead elsewhere.
bool is_real(const std::string& path, mode_t type) {
  // lstat looks at the entry itself, so a link has its own type and matches neither of the types
  // asked for.
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// Runs the inbox installer's version query and reads what it generated;
// the version, or empty after the failure was logged.
std::string inbox_version(const std::string& installer) {
  const std::string program = installer + "/zvinstall";
  std::string output;
  // The order matters: the program is started only after both the folder and the file have been
  // found to be real entries.
  if (!is_real(installer, S_IFDIR) || !is_real(program, S_IFREG) || zv::run_command({program, "-gr"}, &output) != 0) {
    CoreLogMessage(3,
                   "OSSGetDriverVersion: system command for executing finddriverversion script failed; driver version "
                   "retrieval aborted!");
    return {};
  }
  std::vector<std::uint8_t> content;
  const std::string generated = installer + "/driver_version";
  if (zv::read_file(generated.c_str(), kMaxVersionFile, content) != zv::FileStatus::ok) {
    CoreLogMessage(3,
                   "OSSGetDriverVersion: failed to open driver_version (generated file); driver version retrieval "
                   "aborted!");
    return {};
  }
  // The bytes read carry no terminating zero, so the view is given its length explicitly.
  std::string version =
      zvcore::inbox_driver_version(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  if (version.empty()) CoreLogMessage(3, "OSSGetDriverVersion: Could not find inbox driver version!");
  return version;
}

// Scans a directory, printing every entry name, and returns the first name
// the test accepts (empty when none). False when the directory does not open.
template <typename Accept>
bool scan(const char* dir, Accept accept, std::string& found) {
  // The result must be empty on entry, because a name already in it is never replaced. The loop
  // goes on after a match so that the remaining entries are printed too. With several matches the
  // one readdir delivers first wins, and that order is not sorted.
  DIR* d = opendir(dir);
  if (d == nullptr) {
    std::perror("opendir");
    return false;
  }
  while (dirent* e = readdir(d)) {
    std::printf("%s\n", e->d_name);
    if (found.empty() && accept(e->d_name)) found = e->d_name;
  }
  closedir(d);
  return true;
}

// The comparison is case-sensitive. Excluding "tgz" keeps the archive, which lies in the same
// folder, from being taken for the directory unpacked from it.
bool standard_installer(const char* name) {
  return contains(name, "zvafc") && contains(name, "linux") && contains(name, "install") && !contains(name, "tgz");
}

bool inbox_installer(const char* name) {
  return contains(name, "Zelvor") && contains(name, "Inbox") && contains(name, "Driver") &&
         contains(name, "Installer") && !contains(name, "tgz");
}

bool hp_installer(const char* name) { return contains(name, "zva") && contains(name, "hp"); }

// Empty fields are kept, so "a--b" gives "a", "" and "b", and an empty text gives one empty field.
// Callers index by position and have to check the count first.
std::vector<std::string> split_fields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    fields.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return fields;
    start = at + 1;
  }
}

// A caller's buffer must have room for 256 bytes; null means the text is not wanted.
void put_output(char* output, const std::string& text) {
  if (output != nullptr) zv::copy_field(output, 256, text.c_str(), text.size());
}

// A command of OSSUpdateAgent runs only as an absolute path to a program
// that root owns: its text comes from outside the agent.
bool root_owned_program(const std::string& path) {
  struct stat st{};
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
         (st.st_mode & 0111) != 0;
}

}  // namespace

namespace zvcore {

// The first piece containing "FC" decides: the result is what follows its first colon, without the
// line end. "FC driver:8.2\n" gives "8.2", while a space after the colon would be kept. If that
// piece has no colon the search ends empty, even if later lines would match.
std::string inbox_driver_version(std::string_view text) {
  constexpr std::size_t kPiece = 127;  // what a 128-byte line buffer takes at once
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t line_end = text.find('\n', at);
    std::size_t end = line_end == std::string_view::npos ? text.size() : line_end + 1;
    // A line of 200 characters is examined as pieces of 127 and 73, so an "FC" or a version that
    // straddles the border is not seen whole.
    if (end - at > kPiece) end = at + kPiece;
    std::string_view piece = text.substr(at, end - at);
    piece = piece.substr(0, piece.find('\0'));  // as far as the C string routines see it
    // Advances by the full piece, not by the part before a zero byte, so the scan continues at the
    // right place.
    at = end;
    if (piece.find("FC") == std::string_view::npos) continue;
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view version = piece.substr(colon + 1);
    // The line end is absent on an unterminated last line and on a piece cut at 127 characters.
    if (!version.empty() && version.back() == '\n') version.remove_suffix(1);
    return std::string(version);
  }
  return {};
}

// Without ZV_SYSROOT the path is copied as it stands. With it set to "/tmp/r", "/etc/x" goes to
// zv::sys_path, "/home/x" is copied, and so is "/tmp/r/etc/x", which keeps an already mapped path
// from being mapped twice. The result is buf, or null on failure.
const char* map_path(const char* path, char* buf, std::size_t size) {
  if (path == nullptr || buf == nullptr || size == 0) return nullptr;
  static const char* const kBuiltInDirs[] = {"/etc", "/var/log", "/var/adm", ZV_DEFAULT_INSTALLATION_DIR};
  const char* root = std::getenv("ZV_SYSROOT");
  bool built_in = false;
  if (root != nullptr && *root != '\0' && !has_prefix_dir(path, root))
    for (const char* dir : kBuiltInDirs) built_in = built_in || has_prefix_dir(path, dir);
  if (built_in) return zv::sys_path(path, buf, size);
  std::size_t n = std::strlen(path);
  // A path that does not fit with its terminator is refused, since a shortened one would name a
  // different file.
  if (n >= size) return nullptr;
  std::memcpy(buf, path, n + 1);
  return buf;
}

std::FILE* open_file(const char* path, const char* mode) {
  char mapped[kPathMax];
  if (mode == nullptr || map_path(path, mapped, sizeof mapped) == nullptr) return nullptr;
  // Paths here come from users and well-known folders: a FIFO must not hang
  // a reader, and a planted link or device must not take our writes.
  return zv::fopen_regular(mapped, mode);
}

// Passing a stored hash as the setting makes crypt_r use the same method and salt, so the right
// password reproduces that hash. On failure out is left unwritten.
bool crypt_text(const char* password, const char* setting, char* out, std::size_t size) {
  if (password == nullptr || setting == nullptr) return false;
  // crypt_r's work area is large: on the heap, and wiped after use.
  crypt_data* data = static_cast<crypt_data*>(std::calloc(1, sizeof(crypt_data)));
  if (data == nullptr) return false;
  const char* result = crypt_r(password, setting, data);
  // Failure is a null or a text starting with '*', which no stored hash is.
  bool ok = result != nullptr && result[0] != '*' && std::strlen(result) < size;
  // The result may lie inside the work area, so it is copied out before that is wiped and freed.
  if (ok) std::memcpy(out, result, std::strlen(result) + 1);
  zv::wipe(data, sizeof(crypt_data));
  std::free(data);
  return ok;
}

// Differences are collected without an early exit, so the running time does not show where the
// first one lies. Unequal lengths start diff at 1, and since bits are only added, "abc" against
// "ab" can't come out equal. Neither text may be null.
bool equal_constant_time(const char* a, const char* b) {
  std::size_t la = std::strlen(a);
  std::size_t lb = std::strlen(b);
  unsigned char diff = la == lb ? 0 : 1;
  for (std::size_t i = 0; i < la; ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < lb ? b[i] : 0));
  return diff == 0;
}

}  // namespace zvcore

extern "C" {

char g_configurationPath[256] = "";
char g_agentType[128] = "";
char g_agentVersion[128] = "";
char g_hostSystemName[101] = "";
char g_hostSystemType[128] = "";
char g_hostSystemVersion[128] = "";
int g_bIsIA64Host = 0;
int g_MacOSXi386 = 0;
int g_bOperateInQuietMode = 0;
int g_bContinuePolling = 1;
// Stays 0 until OSSInitialize stores the process id; OSSPreCorePollingLoop sends its signal only
// to a positive value.
pid_t g_parentPid = 0;
// Null means that no critical section exists; entering or leaving then fails with a log line
// instead of touching a mutex.
pthread_mutex_t* g_ossCriticalSection = nullptr;
pthread_cond_t g_scriptWaitCondition = PTHREAD_COND_INITIALIZER;
pthread_mutex_t g_scriptWaitConditionMutex = PTHREAD_MUTEX_INITIALIZER;

// Returns 0 or does not return at all: a user other than root, or a failed mutex set-up, ends the
// process. The arguments are not used.
int OSSInitialize(int, char**) {
  std::memset(g_hostSystemName, 0, sizeof g_hostSystemName);
  std::memset(g_configurationPath, 0, sizeof g_configurationPath);
  std::memset(g_agentType, 0, sizeof g_agentType);
  std::memset(g_agentVersion, 0, sizeof g_agentVersion);
  std::memset(g_hostSystemType, 0, sizeof g_hostSystemType);
  std::memset(g_hostSystemVersion, 0, sizeof g_hostSystemVersion);
  set_text(g_configurationPath, "/etc/");
  std::snprintf(g_agentType, sizeof g_agentType, "Remote Agent for %s", "Linux");
  // The numbers are padded to fixed widths, giving "1.00.1280-22".
  std::snprintf(g_agentVersion, sizeof g_agentVersion, "%d.%02d.%04d%s", 1, 0, 1280, "-22");
  g_bOperateInQuietMode = CoreGetQuietMode();
  CorePreInitialize();
  if (HBA_FreeLibrary() == 0) CoreLogMessage(100, "HBAAPI library was successfully unloaded.");
  if (HBA_LoadLibrary() != 0) CoreLogMessage(100, "Unable to load the HBAAPI library, may already be loaded.");
  CoreLogMessage(100, "Configuration Path (%s)...", g_configurationPath);
  // Placeholders go in first, so the host fields still hold readable text if the system query
  // fails.
  set_text(g_hostSystemName, "<unknown>");
  std::snprintf(g_hostSystemType, sizeof g_hostSystemType, "Unknown %s OS", "Linux");
  set_text(g_hostSystemVersion, "Unknown Version");
  struct utsname host{};
  if (zv::host_uname(&host) == 0) {
    set_text(g_hostSystemName, host.nodename);
    set_text(g_hostSystemType, host.sysname);
    set_text(g_hostSystemVersion, host.release);
    // Runs between the plain system name and the machine name: it replaces the whole type field
    // when a release file is found, and would wipe out a machine name added earlier.
    GetLinuxDistributionType();
    // The machine name goes last; a long release line leaves it cut.
    std::size_t used = std::strlen(g_hostSystemType);
    std::snprintf(g_hostSystemType + used, sizeof g_hostSystemType - used, " %s", host.machine);
  }
  if (getuid() != 0) {
    std::fputs("Error: You must be root to use this program.\n", stderr);
    std::exit(1);
  }
  if (OSSInitCriticalSection() == -1) {
    std::fputs("*** UNABLE TO INITIALIZE...TERMINATING...\n\n", stderr);
    std::exit(1);
  }
  g_parentPid = getpid();
  return 0;
}

// The result of deleting the mutex is ignored, so a mutex that is still held does not keep the
// library from being released.
int OSSUninitialize(void) {
  OSSDeleteCriticalSection();
  HBA_FreeLibrary();
  std::fflush(stdout);
  return 0;
}

// Hands out the global buffer itself, not a copy: the caller must not free it, and OSSInitialize
// rewrites it.
char* OSSGetConfigPath(void) { return g_configurationPath; }

char* OSSGetHostName(void) { return g_hostSystemName; }

// Returns 0 for a null record too, so success does not prove that anything was filled in. The
// texts are those gathered by OSSInitialize and are not refreshed here.
int OSSGetHostInformation(HostInformation* info) {
  if (info == nullptr) return 0;
  set_text(info->HostName, g_hostSystemName);
  set_text(info->HostType, g_hostSystemType);
  set_text(info->HostVersion, g_hostSystemVersion);
  set_text(info->AgentVersion, g_agentVersion);
  return 0;
}

// Quiet mode silences every level, errors included. The result is 0 in either case.
int OSSLogMessage(int level, const char* text) {
  if (g_bOperateInQuietMode) return 0;
  const char* word = "Unknown";
  switch (level) {
    case 1: word = "Info"; break;
    case 2: word = "Warning"; break;
    case 3: word = "Error"; break;
    case 100: word = "Debug"; break;
    default: break;
  }
  // An XML report owns standard output: a line there would break its one
  // document, so with XML output every message goes to standard error.
  std::fprintf(level == 3 || bXmlOutPut != 0 ? stderr : stdout, "%s: %s\n", word, text != nullptr ? text : "");
  return 0;
}

// The new mutex is ready before the old one is given up, so a failed allocation leaves the
// existing one in use.
int OSSInitCriticalSection(void) {
  pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(CoreZMalloc(sizeof(pthread_mutex_t)));
  if (mutex == nullptr) {
    CoreLogMessage(3, "OSSInitCriticalSection: Unable to allocate memory for mutex");
    return -1;
  }
  pthread_mutex_init(mutex, nullptr);
  // An old mutex nobody holds is released; a held one stays with its holder.
  if (g_ossCriticalSection != nullptr && pthread_mutex_destroy(g_ossCriticalSection) == 0)
    CoreFree(g_ossCriticalSection);
  g_ossCriticalSection = mutex;
  return 0;
}

// Having no mutex counts as success, so a second call does no harm. When the mutex is busy the
// pointer is kept, and its holder can still unlock it.
int OSSDeleteCriticalSection(void) {
  if (g_ossCriticalSection == nullptr) return 0;
  int rc = pthread_mutex_destroy(g_ossCriticalSection);
  if (rc != 0) {
    if (rc == EBUSY) CoreLogMessage(3, "OSSDeleteCriticalSection: The mutex is currently locked!");
    return -1;
  }
  CoreFree(g_ossCriticalSection);
  g_ossCriticalSection = nullptr;
  return 0;
}

// The mutex has default attributes and is not recursive, so a thread already inside must not enter
// again. A missing mutex is treated as EINVAL and shares the message for one that was not set up.
// Callers must check for -1, because they do not hold the lock then.
int OSSEnterCriticalSection(void) {
  int rc = g_ossCriticalSection != nullptr ? pthread_mutex_lock(g_ossCriticalSection) : EINVAL;
  if (rc == 0) return 0;
  if (rc == EINVAL) CoreLogMessage(3, "OSSEnterCriticalSection: The mutex has not been properly initialized!");
  if (rc == EDEADLK) CoreLogMessage(3, "OSSEnterCriticalSection: The mutex is already locked by the caller!");
  return -1;
}

int OSSLeaveCriticalSection(void) {
  int rc = g_ossCriticalSection != nullptr ? pthread_mutex_unlock(g_ossCriticalSection) : EINVAL;
  if (rc == 0) return 0;
  if (rc == EPERM) CoreLogMessage(3, "OSSLeaveCriticalSection: The caller does not own the mutex!");
  if (rc == EINVAL) CoreLogMessage(3, "OSSLeaveCriticalSection: The mutex has not been properly initialized!");
  return -1;
}

int OSSSleep(int seconds) {
  zv::sleep_seconds(seconds);
  return 0;
}

int OSSInitCorePollingLoop(void) { return 0; }

// Blocks the signals in the calling thread only, but threads it creates afterwards inherit the
// mask, so the call belongs before they start. With SIGPIPE blocked, writing to a closed pipe
// returns an error instead of ending the process. pthread_sigmask returns its error code directly
// and does not use errno.
int OSSPreInitializeDevices(void) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGPIPE);
  int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (rc == 0) return 0;
  if (rc == EFAULT)
    CoreLogMessage(3, "pthread_sigmask failed (%d) (mask points to invalid address)", rc);
  else if (rc == EINVAL)
    CoreLogMessage(3, "pthread_sigmask failed (%d) (invalid arguments)", rc);
  else
    CoreLogMessage(3, "pthread_sigmask failed (%d) (unknown error)", rc);
  return -1;
}

int OSSPostInitializeDevices(void) { return 0; }

// Having no adapter does not end the function: it asks the process to terminate, then still wakes
// the waiting threads and returns 0.
int OSSPreCorePollingLoop(void) {
  g_bContinuePolling = 1;
  if (GetDeviceList()->firstDevice == nullptr) {
    CoreLogMessage(3, "**NO** compatible HBAs found during scan - Terminating...");
    // Only the process that initialised the layer: a pid of 0 would signal
    // the whole process group.
    if (g_parentPid > 0) kill(g_parentPid, SIGTERM);
  }
  CoreLogMessage(100, "Releasing hold on RPC thread...");
  // Broadcasting with the mutex held keeps the wake-up from falling between a waiter's own check
  // under that mutex and the start of its wait.
  pthread_mutex_lock(&g_mainWaitConditionMutex);
  pthread_cond_broadcast(&g_mainWaitCondition);
  pthread_mutex_unlock(&g_mainWaitConditionMutex);
  CoreLogMessage(100, "Returning from OSSPreCorePollingLoop...");
  return 0;
}

int OSSContinueCorePollingLoop(void) { return g_bContinuePolling; }
int OSSInnerCorePollingLoop(void) { return 0; }
int OSSOuterCorePollingLoop(void) { return 0; }
int OSSPostCorePollingLoop(void) { return 0; }

// Only clears the flag; a running loop stops when it next asks OSSContinueCorePollingLoop.
int OSSStopCorePollingLoop(void) {
  g_bContinuePolling = 0;
  return 0;
}

int OSSGenerateHostNotificationAlarm(void) { return 0; }

int OSSRebootHost(void) { return -1; }

// Returns 0 only if the user exists, the password matches and the group test passes, checked in
// that order. Each failure gives -1, and just the log line tells them apart.
int OSSValidateSystemUser(const char* user, const char* password) {
  if (user == nullptr || password == nullptr) return -1;
  // The shadow password database of the C library; the reentrant lookup keeps
  // the entry in this buffer, which is wiped before it is given back.
  setspent();
  struct spwd entry{};
  struct spwd* found = nullptr;
  std::vector<char> buffer(4096);
  // ERANGE means the entry did not fit. The buffer doubles from 4096 up to 1048576 bytes, and an
  // entry too large even for that is handled as an unknown user.
  while (getspnam_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
    // Wiped before it grows, since assign may move to new memory and release the old block with a
    // password hash still in it.
    zv::wipe(buffer.data(), buffer.size());
    buffer.assign(buffer.size() * 2, '\0');
    found = nullptr;
  }
  int rc = -1;
  if (found == nullptr)
    CoreLogMessage(3, "Invalid User Login");
  else if (ValidateSystemUserPassword(found, password) != 0)
    CoreLogMessage(3, "Invalid User Password");
  else if (ValidateSystemUserGroup(found) != 0)
    CoreLogMessage(3, "Invalid User not in adm or root groups");
  else
    rc = 0;
  // The texts of the entry point into this buffer, so it can be wiped only after the last check
  // that uses them.
  zv::wipe(buffer.data(), buffer.size());
  endspent();
  return rc;
}

// Hashes the given password with the stored field as the setting and compares the two texts; 0
// means they match. Failure to hash counts as a mismatch.
int ValidateSystemUserPassword(const struct spwd* entry, const char* password) {
  if (entry == nullptr || entry->sp_pwdp == nullptr || password == nullptr) return -1;
  // A stored field shorter than a salt (empty, or a lock mark) never matches.
  if (std::strlen(entry->sp_pwdp) < 2) return -1;
  char hash[512];
  if (!zvcore::crypt_text(password, entry->sp_pwdp, hash, sizeof hash)) return -1;
  bool match = zvcore::equal_constant_time(hash, entry->sp_pwdp);
  zv::wipe(hash, sizeof hash);
  return match ? 0 : -1;
}

// The user named root passes without a group lookup; others need to be listed in adm or root. A
// member of root alone is accepted, but the adm test has by then logged an error line.
int ValidateSystemUserGroup(const struct spwd* entry) {
  if (entry == nullptr || entry->sp_namp == nullptr) return -1;
  if (std::strcmp(entry->sp_namp, "root") == 0) return 0;
  if (ValidateSystemUserGroupType(entry, "adm") == 0) return 0;
  return ValidateSystemUserGroupType(entry, "root") == 0 ? 0 : -1;
}

int ValidateSystemUserGroupType(const struct spwd* entry, const char* group) {
  if (entry == nullptr || entry->sp_namp == nullptr || group == nullptr) return -1;
  // The group database of the C library: only the listed members count, the
  // primary group of the user is not consulted.
  struct group g{};
  struct group* found = nullptr;
  std::vector<char> buffer(4096);
  // Large groups need room for their whole member list, so the buffer may double from 4096 up to
  // 16777216 bytes before the group is treated as missing.
  while (getgrnam_r(group, &g, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24)) {
    buffer.assign(buffer.size() * 2, '\0');
    found = nullptr;
  }
  bool exists = found != nullptr;
  bool member = false;
  for (char** m = exists ? found->gr_mem : nullptr; m != nullptr && *m != nullptr; ++m)
    if (std::strcmp(*m, entry->sp_namp) == 0) member = true;
  if (!exists) {
    CoreLogMessage(3, "ERROR - %s group  does not exist", group);
    return -1;
  }
  if (!member) {
    CoreLogMessage(3, "ERROR - User is not of the %s group", group);
    return -1;
  }
  return 0;
}

// The SuSE file is preferred if both exist. With neither file, or an empty one, the type field
// keeps the system name set earlier.
void GetLinuxDistributionType(void) {
  std::FILE* f = zvcore::open_file("/etc/SuSE-release", "r");
  if (f == nullptr) f = zvcore::open_file("/etc/redhat-release", "r");
  if (f == nullptr) return;
  char line[128];
  if (std::fgets(line, sizeof line, f) != nullptr) {
    // Cuts at the line end or the first bracket, so "Vendor release 5 (Name)" becomes "Vendor
    // release 5 " with its trailing space.
    line[std::strcspn(line, "\n(")] = '\0';
    std::string type = std::string("Linux") + " - " + line;
    set_text(g_hostSystemType, type.c_str());
  }
  std::fclose(f);
}

// Takes the version from a standard installer's name if there is one, and otherwise asks the inbox
// installer. Returns 0 with the version in output, or -1 with output unwritten.
int OSSGetDriverVersion(const char* baseDir, const char* package, char* output) {
  if (!package_named(baseDir, package, ".tgz", nullptr,
                     "OSSGetDriverVersion: Driver file extension is INVALID (should be a .tgz file); driver version "
                     "retrieval failed!"))
    return -1;
  if (!unpack(baseDir, package, "OSSGetDriverVersion")) return -1;
  const std::string dir = driver_dir(baseDir);
  std::string name;
  std::vector<std::string> fields;
  // Requiring four fields in the test itself makes reading fields[2] and fields[3] below valid,
  // and lets the scan pass over shorter names.
  if (!scan(dir.c_str(), [&](const char* n) {
        return standard_installer(n) && split_fields(n, '-').size() >= 4;
      }, name))
    return -1;
  if (!name.empty()) {
    fields = split_fields(name, '-');
    // "zvafc-linux-8.0-16-install" splits into five fields and gives "8.0-16".
    put_output(output, fields[2] + "-" + fields[3]);
    return 0;
  }
  // The name is still empty here, which scan needs before it will store a match.
  if (!scan(dir.c_str(), inbox_installer, name)) return -1;
  if (name.empty()) {
    CoreLogMessage(2, "OSSGetDriverVersion: Could not detect the driver installer directory!");
    return -1;
  }
  // The installer runs by its path, with an argument vector: the names the
  // package brought reach no shell.
  const std::string version = inbox_version(dir + "/" + name);
  if (version.empty()) return -1;
  put_output(output, version);
  return 0;
}

int OSSGetDriverVersionHP(const char* baseDir, const char* package, char* output) {
  if (!package_named(baseDir, package, ".tar.gz", nullptr,
                     "OSSGetDriverVersionHP: Driver file extension is INVALID (should be a .tar.gz file); driver "
                     "version retrieval failed!"))
    return -1;
  if (!unpack(baseDir, package, "OSSGetDriverVersionHP")) return -1;
  // The folder is the package name up to its first dot, so "zvkit.tar.gz" is looked up in
  // driver/zvkit.
  std::string dir = driver_dir(baseDir) + "/" + std::string(package, std::strcspn(package, "."));
  // The kernel release comes from OSSInitialize. If it contains neither text, no installer is
  // ruled out by its kernel series.
  bool kernel26 = contains(g_hostSystemVersion, "2.6");
  bool kernel24 = contains(g_hostSystemVersion, "2.4");
  std::string name;
  if (!scan(dir.c_str(), [&](const char* n) {
        if (!hp_installer(n)) return false;
        std::vector<std::string> f = split_fields(n, '-');
        if (f.size() < 3 || f[1].empty()) return false;
        // A second field starting with 7 is passed over on a 2.6 kernel and one starting with 8 on
        // a 2.4 kernel; other pairings are accepted. The test for an empty field above makes
        // reading its first character meaningful.
        return !((f[1][0] == '7' && kernel26) || (f[1][0] == '8' && kernel24));
      }, name))
    return -1;
  if (name.empty()) {
    CoreLogMessage(2, "OSSGetDriverVersionHP: Could not detect the driver installer directory!");
    return -1;
  }
  std::vector<std::string> f = split_fields(name, '-');
  // "zvahp-8.2-16.x86" gives "8.2-16", as the third field ends at its first dot.
  put_output(output, f[1] + "-" + f[2].substr(0, f[2].find('.')));
  return 0;
}

// Finding no installer still returns 0 and leaves output untouched, so the caller should set
// output beforehand to recognise that case.
int OSSGetDriverDirName(const char* baseDir, const char* package, char* output) {
  if (!package_named(baseDir, package, ".tgz", "tar.gz",
                     "OSSGetDriverDirName: Driver file extension is INVALID (should be a .tgz or a .tar.gz file); "
                     "driver version retrieval failed!"))
    return -1;
  bool tgz = ends_with(package, ".tgz");
  if (!unpack(baseDir, package, "OSSGetDriverDirName")) return -1;
  const std::string dir = driver_dir(baseDir);
  std::string name;
  bool scanned = tgz ? scan(dir.c_str(), [](const char* n) { return standard_installer(n) || inbox_installer(n); },
                            name)
                     : scan(dir.c_str(), hp_installer, name);
  if (!scanned) return -1;
  if (!name.empty()) {
    // A matching archive such as "zvahp.tar.gz" is reduced to "zvahp". Names from a .tgz package
    // stay whole, because their version part may contain dots.
    if (!tgz) name = name.substr(0, name.find('.'));
    put_output(output, name);
    CoreLogMessage(100, "OSSGetDriverDirName: install directory name (%s) found.", name.c_str());
  }
  return 0;
}

// Has the form of a thread start routine and ends its thread rather than returning. The record is
// read only before the broadcast; from then on the function works on its own copy.
void* OSSUpdateAgent(void* record) {
  char command[512] = {0};
  CoreLogMessage(100, "OSSUpdateAgent: Copying command...");
  if (record != nullptr) {
    const char* text = static_cast<OSS_UPDATE_COMMAND*>(record)->command;
    // At most 511 characters are taken, and the zeroed array supplies the terminator.
    std::memcpy(command, text, strnlen(text, sizeof command - 1));
  }
  // A condition variable does not remember a broadcast, so a waiter has to be waiting already when
  // it comes; the pause leaves time for that.
  zv::sleep_seconds(2);
  pthread_mutex_lock(&g_scriptWaitConditionMutex);
  pthread_cond_broadcast(&g_scriptWaitCondition);
  pthread_mutex_unlock(&g_scriptWaitConditionMutex);
  zv::sleep_seconds(5);
  // Logged before the split, because strtok_r writes zero bytes into the command and would leave
  // only its first word to print.
  CoreLogMessage(100, "OSSUpdateAgent: Executing the command: %s", command);
  {
    std::vector<std::string> argv;
    char* save = nullptr;
    // Words are split at spaces and tabs with no regard for quotes, so an argument can't contain a
    // blank.
    for (char* word = strtok_r(command, " \t", &save); word != nullptr; word = strtok_r(nullptr, " \t", &save))
      argv.emplace_back(word);
    if (!argv.empty() && root_owned_program(argv[0]))
      zv::run_command(argv);
    else
      CoreLogMessage(3, "OSSUpdateAgent: The command is not an absolute path to a program owned by root; not run.");
  }
  // Does not return to the caller; the block above has already ended the life of argv.
  pthread_exit(nullptr);
}

}  // extern "C"
