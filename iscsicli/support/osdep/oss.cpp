// The engine's view of the operating system: host identity, sleeping, the
// screen, files, the configuration directory and the version gates.
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zv/host.h"
#include "zv/paths.h"
#include "zv/safefile.h"

namespace {

// Supplies host identity, sleeping, screen clearing, file checks, configuration paths and version
// gates to the engine. tcix_OSSInitialize fills the shared g_info, and the host getters merely
// read it, so they give empty strings until it has run. The configuration directory is the other
// shared state, fixed by the first path request. The version gates keep no state: they split a
// version text into numbers, compare them with a threshold, and answer 0 for supported and 1 for
// unsupported.
constexpr const char* kInstallDir = "/opt/Zelvor_Corporation/TarlowiCLI/";
constexpr const char* kInstallMarker = "/opt/Zelvor_Corporation/TarlowiCLI/itcli";

// One process-wide snapshot. The getters hand out pointers into it, so running tcix_OSSInitialize
// again changes text that callers may still hold.
struct SystemInfo {
  char level_names[5][16];
  char host_name[257];
  char host_type[128];
  char host_version[128];
  char config_path[256];  // nothing sets it
};

SystemInfo g_info;

struct ConfigDir {
  bool decided = false;
  std::string dir;  // ends with "/"
};

ConfigDir g_config_dir;

// A null text becomes an empty string, and a text too long for the buffer is cut with its
// terminator kept.
void copy_text(char* out, std::size_t size, const char* text) {
  std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// The distribution's release line up to its line feed, when one of the
// release files names it.
void distribution_type(char* type, std::size_t size) {
  // The SuSE file wins when both exist. With neither file, or an empty one, type keeps what the
  // caller put there.
  std::string suse = zv::sys_path("/etc/SuSE-release");
  std::string redhat = zv::sys_path("/etc/redhat-release");
  std::FILE* f = zv::fopen_regular_read(suse.c_str());
  if (f == nullptr) f = zv::fopen_regular_read(redhat.c_str());
  if (f == nullptr) return;
  char line[128];
  if (std::fgets(line, sizeof line, f) != nullptr) {
    // strcspn gives the index of the line feed, or of the terminator when there is none, so the
    // write stays inside line in both cases.
    line[std::strcspn(line, "\n")] = '\0';
    std::snprintf(type, size, "Linux - %s", line);
  }
  std::fclose(f);
}

// Up to four dotted numbers; missing parts are 0.
struct Version {
  long part[4] = {0, 0, 0, 0};
};

// Base 10 makes leading zeros harmless: "3.09.1" gives 3, 9, 1, 0.
Version parse_version(const char* text) {
  Version v;
  const char* p = text;
  for (int i = 0; i < 4 && p != nullptr && *p != '\0'; ++i) {
    char* end = nullptr;
    v.part[i] = std::strtol(p, &end, 10);
    // Stops at a part without digits or one not followed by a dot. "5.00.04b" therefore gives 5,
    // 0, 4, 0, the letter being ignored.
    if (end == p || *end != '.') break;
    p = end + 1;
  }
  return v;
}

// -1, 0 or 1 comparing the first n parts.
int compare(const Version& a, const long (&b)[4], int n) {
  // The first differing part decides. 3.10 against 3.9 gives 1 because 10 and 9 are compared as
  // numbers, not as text.
  for (int i = 0; i < n; ++i) {
    if (a.part[i] < b[i]) return -1;
    if (a.part[i] > b[i]) return 1;
  }
  return 0;
}

}  // namespace

ZV_API int tcix_OSSInitialize(void) {
  std::memset(&g_info, 0, sizeof g_info);
  const char* names[5] = {"Info", "Warning", "Error", "Debug", "Unknown"};
  for (int i = 0; i < 5; ++i) copy_text(g_info.level_names[i], sizeof g_info.level_names[i], names[i]);
  struct utsname u{};
  // A failed host query still returns 0; the level names are set and the host fields stay empty.
  if (zv::host_uname(&u) != 0) return 0;
  copy_text(g_info.host_name, sizeof g_info.host_name, u.nodename);
  copy_text(g_info.host_type, sizeof g_info.host_type, u.sysname);
  copy_text(g_info.host_version, sizeof g_info.host_version, u.release);
  // Must follow the copy of sysname, which remains as the fallback when no release file can be
  // read.
  distribution_type(g_info.host_type, sizeof g_info.host_type);
  return 0;
}

ZV_API const char* tcix_OSSGetHostName(void) { return g_info.host_name; }

ZV_API int tcix_OSSGetHostInformation(tcix_host_info_t* info) {
  if (info == nullptr) return -1;
  // Each field keeps to its own 128 bytes.
  copy_text(info->host_name, sizeof info->host_name, g_info.host_name);
  copy_text(info->host_version, sizeof info->host_version, g_info.host_version);
  copy_text(info->host_type, sizeof info->host_type, g_info.host_type);
  return 0;
}

ZV_API const char* tcix_OSSGetConfigPath(void) { return g_info.config_path; }

ZV_API int tcix_OSSSleep(uint32_t seconds) {
  // Widened before the multiplication: 4294968 seconds is 4294968000 ms, which no longer fits in
  // 32 bits.
  zv::sleep_ms(uint64_t{seconds} * 1000);
  return 0;
}

ZV_API int tcix_OSSSleepMilliseconds(uint32_t milliseconds) {
  zv::sleep_ms(milliseconds);
  return 0;
}

// The terminal's own clear sequence: no program is looked up and run inside
// the host's process.
ZV_API int OSS_ClearScreen(void) {
  std::fputs("\033[H\033[2J", stdout);
  // The sequence has no line feed, so without the flush it could stay in the stdout buffer.
  std::fflush(stdout);
  return 0;
}

ZV_API int OSS_FileExists(const char* path) {
  struct stat st{};
  // 0 means present and -1 absent. Directories count as present too, since the file type is not
  // looked at.
  return path != nullptr && ::stat(path, &st) == 0 ? 0 : -1;
}

// The first call that gets past the null check settles the directory for the whole process, and
// later calls have their dir ignored. out must hold TCIX_PATH_SIZE bytes.
ZV_API int OSS_get_config_file_path(const char* dir, const char* name, char* out) {
  if (out == nullptr) return -1;
  // Emptied first, so a path that turns out too long leaves an empty string with the -1.
  out[0] = '\0';
  int rc = 0;
  if (!g_config_dir.decided) {
    g_config_dir.decided = true;
    if (dir != nullptr && *dir != '\0' && std::strcmp(dir, ".") != 0) {
      g_config_dir.dir = std::string(dir) + "/";
    } else {
      // Never the working directory: without a given directory the files
      // belong to the installation, present or not.
      g_config_dir.dir = zv::sys_path(kInstallDir);
      struct stat st{};
      // A missing marker is only logged; the installation directory is used all the same.
      if (::stat(zv::sys_path(kInstallMarker).c_str(), &st) != 0)
        TCIX_LOG(TCIX_LVL_CONFIG, "No installation found at %s\n", kInstallDir);
    }
  }
  std::string path = g_config_dir.dir + (name != nullptr ? name : "");
  // The comparison is >= because the terminator needs a byte as well: the longest accepted path is
  // TCIX_PATH_SIZE - 1 characters.
  if (path.size() >= TCIX_PATH_SIZE) return -1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return rc;
}

ZV_API int OSD_iSNSSupported(const char* driver_version) {
  if (driver_version == nullptr) return 1;
  Version v = parse_version(driver_version);
  // Supported from 3.10 on: 3.9 gives 1, while 3.10 and 4.0 give 0.
  if (v.part[0] > 3 || (v.part[0] == 3 && v.part[1] > 9)) return 0;
  return 1;
}

ZV_API int OSD_DriverSupportsRestoreDefaults(const char* driver_version) {
  if (driver_version == nullptr) return 1;
  Version v = parse_version(driver_version);
  // The 3.x line has its own threshold, 3.24. Every other major number is measured against 5.0.4,
  // so 4.9 and 5.0.3 are unsupported although 3.24 is supported.
  if (v.part[0] == 3) return compare(v, {3, 24, 0, 0}, 2) >= 0 ? 0 : 1;
  return compare(v, {5, 0, 4, 0}, 3) >= 0 ? 0 : 1;
}

ZV_API int OSD_FWSupports(const char* fw_version, int major, int minor, int sub, int build) {
  if (fw_version == nullptr) return 1;
  return compare(parse_version(fw_version), {major, minor, sub, build}, 4) >= 0 ? 0 : 1;
}

namespace {

int bootcode_gate(const char* fw_version, uint32_t device_id, int build_4010) {
  if (device_id == 0x4010) return OSD_FWSupports(fw_version, 1, 0, 0, build_4010);
  if (device_id == 0x4022) return OSD_FWSupports(fw_version, 1, 0, 0, 0);
  // These chips pass whatever the firmware, even with a null version; an unknown device is
  // refused.
  if (device_id == 0x4032 || CORE_IsiSCSIGen2ChipSupported(device_id)) return 0;
  return 1;
}

}  // namespace

ZV_API int OSD_FWSupportsReadBootcode(const char* fw_version, uint32_t device_id) {
  return bootcode_gate(fw_version, device_id, 6);
}

ZV_API int OSD_FWSupportsWriteBootcode(const char* fw_version, uint32_t device_id) {
  return bootcode_gate(fw_version, device_id, 9);
}

ZV_API int OSD_BootcodeSupported(int major, int minor, uint32_t device_id) {
  // Device 0x4010 needs boot code 1.6 or later: 1.5 gives 1, while 1.6 and 2.0 give 0. Unlike in
  // bootcode_gate, unlisted devices pass here.
  if (device_id == 0x4010) return major <= 0 || (major == 1 && minor <= 5) ? 1 : 0;
  if (device_id == 0x4022) return major <= 0 ? 1 : 0;
  return 0;
}

ZV_API int OSD_DelayedAckSupported(const char* fw_version, uint32_t device_id) {
  // Tested before the version, so other devices pass even when fw_version is null.
  if (device_id != 0x4010) return 0;
  if (fw_version == nullptr) return 1;
  Version v = parse_version(fw_version);
  // Refuses everything below 1.1 on device 0x4010: 1.0.9 gives 1 and 1.1 gives 0.
  if (v.part[0] <= 0 || (v.part[0] == 1 && v.part[1] == 0)) return 1;
  return 0;
}

ZV_API int OSD_HWSupportsBootcode(void) {
  struct utsname u{};
  // A host that cannot be identified counts as unsupported, like ia64.
  if (zv::host_uname(&u) != 0) return 1;
  return std::strcmp(u.machine, "ia64") == 0 ? 1 : 0;
}
