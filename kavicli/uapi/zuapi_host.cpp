// What the lifecycle asks of the host: the installation directory, the
// SNIA loader's entry for the Fibre Channel library, and the OS name.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/logmessage2.h"
#include "core/textfiles.h"
#include "uapi/zuapi.h"
#include "zv/host.h"
#include "zv/paths.h"
#include "zv/safefile.h"

#define UAPI_DEBUG(...) LogDebug(__FILE__, __LINE__, __VA_ARGS__)
#define UAPI_ERROR(...) LogError(__FILE__, __LINE__, __VA_ARGS__)

namespace {

// What the SNIA loader reads. On a simulated root it is the root's file, so
// no program run there names a library of that root to the machine's own
// loader. False, with errno set, when the mapped path does not fit.
bool hba_conf_path(char (&path)[4096]) {
  if (zv::sys_path(ghbaConfFileName, path, sizeof path) != nullptr) return true;
  errno = ENAMETOOLONG;
  return false;
}

// The line is appended only to a regular file, never through a link.
std::FILE* open_hba_conf(const char* mode) {
  char path[4096];
  if (!hba_conf_path(path)) return nullptr;
  return mode[0] == 'a' ? zv::fopen_append(path, 0644) : zvcore::open_settings(path, "r");
}

// Makes the file where none is: an existing one that could not be read keeps
// what it holds.
std::FILE* create_hba_conf() {
  char path[4096];
  if (!hba_conf_path(path)) return nullptr;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  std::FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (f == nullptr && fd >= 0) close(fd);
  return f;
}

bool only_root_can_change(const char* path) {
  struct stat st{};
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void set_installation_path_from(const char* directory, std::size_t length) {
  std::memset(gpInstallationPath, 0, sizeof gpInstallationPath);
  std::snprintf(gpInstallationPath, sizeof gpInstallationPath, "%.*s/", static_cast<int>(length), directory);
  UAPI_DEBUG("module is located at %.*s", static_cast<int>(length), directory);
}

// The release line from its first character up to its end, a newline or the
// first "(", whichever comes first.
std::string release_text(std::FILE* f) {
  char line[255] = {0};
  if (std::fgets(line, sizeof line, f) == nullptr) return {};
  std::size_t n = std::strcspn(line, "\n(");
  return std::string(line, n);
}

}  // namespace

extern "C" {

const char ghbaConfFileName[] = "/etc/hba.conf";
const char ghbaConfFileContents[] = "com.zelvor.fchba32";
const char glibzvsdmFileName1[] = "/usr/lib/cim/libzvsdm_adapter_provider.so";
const char glibzvsdmFileName2[] = "/lib/cim/libzvsdm_adapter_provider.so";

void GetInstallationPath(void) {
  Dl_info info{};
  const char* module = nullptr;
  if (dladdr(reinterpret_cast<void*>(&GetInstallationPath), &info) != 0) module = info.dli_fname;
  if (module != nullptr) UAPI_DEBUG("module %s is loaded", module);
  const char* slash = module != nullptr ? std::strrchr(module, '/') : nullptr;
  // The slash appended after the directory has to fit as well.
  if (slash != nullptr && static_cast<std::size_t>(slash - module) < sizeof gpInstallationPath - 1) {
    set_installation_path_from(module, static_cast<std::size_t>(slash - module));
    return;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr && std::strlen(cwd) < sizeof gpInstallationPath - 1) {
    set_installation_path_from(cwd, std::strlen(cwd));
    return;
  }
  set_installation_path_from(".", 1);
}

const char* findlibzvsdm_adapter_provider(char* buffer, std::size_t size) {
  for (const char* name : {glibzvsdmFileName1, glibzvsdmFileName2}) {
    if (zv::sys_path(name, buffer, size) == nullptr) continue;
    if (only_root_can_change(buffer)) return buffer;
  }
  return nullptr;
}

int haslibzvsdmEntry(std::FILE* file) {
  if (file == nullptr) return 0;
  const char* name = ghbaConfFileContents;
  std::size_t matched = 0;
  bool started = false;   // a non-blank character of this line was seen
  bool skipping = false;  // this line cannot hold the entry
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    if (c == '\n') {
      matched = 0;
      started = false;
      skipping = false;
      continue;
    }
    if (skipping) continue;
    if (!started && (c == ' ' || c == '\t' || c == '\r')) continue;
    started = true;
    if (c == static_cast<unsigned char>(name[matched])) {
      if (name[++matched] == '\0') return 1;
    } else {
      skipping = true;
    }
  }
  return 0;
}

int createHBAConfFile(int append, const char* libraryPath) {
  if (libraryPath == nullptr) return -1;
  std::FILE* f = append != 0 ? open_hba_conf("a") : create_hba_conf();
  if (f == nullptr) {
    UAPI_ERROR("Unable to write %s: %s", ghbaConfFileName, std::strerror(errno));
    return -1;
  }
  int written = std::fprintf(f, "%s%s          %s\n", append != 0 ? "\n" : "", ghbaConfFileContents, libraryPath);
  int closed = std::fclose(f);
  return written > 0 && closed == 0 ? 0 : -1;
}

int checkAndInstallHBAConfFile(void) {
  char library[4096];
  const char* path = findlibzvsdm_adapter_provider(library, sizeof library);
  if (path == nullptr) {
    UAPI_DEBUG("No root-owned %s or %s: %s is left as it is", glibzvsdmFileName1, glibzvsdmFileName2,
               ghbaConfFileName);
    return -1;
  }
  std::FILE* f = open_hba_conf("r");
  if (f == nullptr) return errno == ENOENT ? createHBAConfFile(0, path) : -1;
  int found = haslibzvsdmEntry(f);
  std::fclose(f);
  return found != 0 ? 0 : createHBAConfFile(1, path);
}

int LinuxGetDistributionType(char* buffer, std::int32_t* length) {
  if (length == nullptr) return -1;
  std::FILE* f = nullptr;
  for (const char* name : {"/etc/SuSE-release", "/etc/redhat-release"}) {
    char path[4096];
    if (zv::sys_path(name, path, sizeof path) != nullptr && (f = zv::fopen_regular_read(path)) != nullptr) break;
  }
  if (f == nullptr) return -1;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return -1;
  }
  std::string text = release_text(f);
  std::fclose(f);
  if (text.empty()) return -1;
  text = "Linux - " + text;
  struct utsname host{};
  if (zv::host_uname(&host) == 0) text += std::string(" ") + host.machine;
  // What is written, the machine name included, has to fit the buffer.
  std::int64_t needed = static_cast<std::int64_t>(text.size()) + 1;
  if (size + 10 > needed) needed = size + 10;
  if (needed > INT32_MAX) return -1;
  if (*length < needed) {
    *length = static_cast<std::int32_t>(needed);
    return 4;
  }
  if (buffer == nullptr) return -1;
  std::memset(buffer, 0, static_cast<std::size_t>(*length));
  std::memcpy(buffer, text.data(), text.size());
  return 0;
}

int GetOSNameUsingUname(char* buffer, std::int32_t* length) {
  if (length == nullptr) return -1;
  struct utsname host{};
  if (zv::host_uname(&host) != 0) return -1;
  const std::size_t needed =
      std::strlen(host.nodename) + std::strlen(host.sysname) + std::strlen(host.release) + std::strlen(host.machine) + 5;
  if (*length < 0 || static_cast<std::size_t>(*length) < needed) {
    *length = static_cast<std::int32_t>(needed);
    return 4;
  }
  if (buffer == nullptr) return -1;
  std::memset(buffer, 0, static_cast<std::size_t>(*length));
  std::snprintf(buffer, static_cast<std::size_t>(*length), "%s%s%s %s", host.nodename, host.sysname, host.release,
                host.machine);
  return 0;
}

int ZUAPI_GetOSName(char* buffer, std::int32_t* length) {
  ProfilerEnterFunction("ZUAPI_GetOSName");
  int rc = -1;
  try {
    rc = LinuxGetDistributionType(buffer, length);
  } catch (...) {
    rc = -1;  // nothing may leave the library; the other source still answers
  }
  if (rc == -1) rc = GetOSNameUsingUname(buffer, length);
  ProfilerExitFunction("ZUAPI_GetOSName");
  return rc;
}

}  // extern "C"
