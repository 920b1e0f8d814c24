// Port discovery: the driver nodes of the supported driver names (made from
// sysfs when missing), the ports behind each node identified by their MAC
// address, and the port table kept stable across rescans. Also the open of a
// port and the small per-port questions asked on its node.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/devnode.h"
#include "zv/export.h"
#include "zvutil.h"

// Last descriptor OSD_OpenDevice got for each device. A failed open is stored here too, as a
// negative number.
ZV_EXPORT std::int32_t g_fd[isdm::kDeviceCount] = {};
// Wall-clock second at which the last scan ended. 0 means no scan has run yet, and OSD_LoadLib
// then clears the table instead of marking its entries stale.
ZV_EXPORT std::int64_t updatedLast = 0;

namespace {

// The order matters in one case: when no driver scans successfully, OSD_LoadLib answers with the
// status of the first name here.
constexpr const char* kDrivers[] = {"zva4010", "zva4022", "zva4032", "zva4xxx", "zvis"};
constexpr const char* kDevPrefix = "/dev/";
constexpr const char* kVmkPrefix = "/vmfs/devices/char/vmkdriver/";
constexpr std::int64_t kRescanSeconds = 5;
// Marks an entry that has no driver instance at the moment. The entry may still hold a port's path
// and MAC, so a later scan can give it a number again.
constexpr std::uint8_t kNoInstance = 255;

// By table entry: the status of the MAC read that failed when the scan met
// the port, which an open of the entry answers with. The entry keeps the
// port's place, so the ports after it keep their indexes.
SDMGT_STATUS g_unread[isdm::kDiscoverySlots] = {};

// An empty phys_path is what GetFreeInstEntry takes as free, so clearing it releases the slot. The
// handle and hbaCount are left as they were.
void clear_entry(SDMGT_DEVICE_ENTRY& e) {
  const auto at = &e - globalDevice;
  // The slot number comes from the entry's address, so the recorded MAC status is reset only for
  // entries that lie in the scanned part of globalDevice.
  if (at >= 0 && at < isdm::kDiscoverySlots) g_unread[at] = SDMGT_NONE;
  e.phys_path[0] = '\0';
  std::memset(e.model, 0, sizeof e.model);
  std::memset(e.mac_addr, 0, sizeof e.mac_addr);
  e.drvr_inst = kNoInstance;
  e.stale = 0;
}

// One request on an open node for a driver instance, with the busy retries
// of the request layer: 30 attempts 100 ms apart within 3000 ms.
SDMGT_STATUS send_on_node(std::int32_t handle, std::uint32_t instance, std::uint32_t code, std::uint16_t sub,
                          void* response, std::uint32_t length, std::int32_t* ioctl_rc) {
  ISCSI_EXT_IOCTL ext{};
  std::uint64_t start = 0;
  startCmdMilliTimer(&start);
  std::int32_t rc = 0;
  for (int iter = 0; iter < isdm::kBusyAttempts; ++iter) {
    // A device number past the table leaves HbaSelect to us.
    OSD_InitExtIoctl(sub, nullptr, 0, response, length, &ext, 0, 0, 0xffff, isdm::kDirResponse);
    // Set again on every attempt, because OSD_InitExtIoctl has just refilled the request.
    ext.HbaSelect = static_cast<std::uint16_t>(instance);
    rc = OSD_SDSendIoctlCmd(static_cast<std::uint32_t>(isdm::kCurrentTraceDevice), handle, code, &ext);
    if (!isDriverBusy(ext.Status)) break;
    if (checkCmdTimeExceeded(start, isdm::kBusyAttempts, isdm::kBusyIntervalMs) != 0) break;
    // There is no sleep after the last attempt, since nothing would follow it.
    if (iter + 1 < isdm::kBusyAttempts) OSD_SleepMillis(isdm::kBusyIntervalMs);
  }
  if (ioctl_rc != nullptr) *ioctl_rc = rc;
  // A driver status of 7 or 8 is not translated into an error here; like status 0, it leaves the
  // answer to the return code of the ioctl.
  if (ext.Status != 0 && ext.Status != 7 && ext.Status != 8) return zvutil_SDXlateSDMErr(&ext);
  return rc == 0 ? SDMGT_NONE : static_cast<SDMGT_STATUS>(rc);
}

// Opens a node for reading and writing; a descriptor 0 is moved up so that
// a handle of 0 keeps meaning "closed".
int open_node(const char* path) {
  int fd = zv::dev_open_path(path, O_RDWR);
  // Descriptors 1 and 2 are moved up as well as 0. The low ones stay open while the node is opened
  // again, because the system hands out the lowest free number. With only 0 free below 3, the
  // first open gives 0, the second gives 3 or more, and 0 is then closed.
  int low[3];
  int held = 0;
  while (fd >= 0 && fd <= 2 && held < 3) {
    low[held++] = fd;
    fd = zv::dev_open_path(path, O_RDWR);
  }
  for (int i = 0; i < held; ++i) zv::dev_close(low[i]);
  if (fd >= 0 && fd <= 2) {
    zv::dev_close(fd);
    errno = EMFILE;
    return -1;
  }
  return fd;
}

// The entry that holds a driver instance on one node: instance numbers count
// per node, so a port of another node with the same number is no holder.
bool find_node_inst(const char* path, std::uint32_t instance, std::int32_t* index) {
  for (int i = 0; i < isdm::kDiscoverySlots; ++i) {
    const SDMGT_DEVICE_ENTRY& e = globalDevice[i];
    // Both the number and the path must match, so the index is written only for an entry of this
    // node.
    if (e.drvr_inst == instance && std::strncmp(e.phys_path, path, sizeof e.phys_path) == 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

namespace isdm {

// Reads "major:minor" in decimal. The outputs are written only when both numbers were read:
// "248:3" gives 248 and 3, while "248" and "248:" fail. Text after the minor number is not looked
// at, so callers trim or check it themselves.
bool parse_dev_numbers(std::string_view text, unsigned* major, unsigned* minor) {
  unsigned v[2] = {0, 0};
  std::size_t at = 0;
  for (int part = 0; part < 2; ++part) {
    if (part == 1) {
      if (at >= text.size() || text[at] != ':') return false;
      ++at;
    }
    std::size_t digits = 0;
    unsigned long long n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      n = n * 10 + static_cast<unsigned>(text[at] - '0');
      // Checked after every digit, so n is at most 0xFFFFFFFF before the next multiplication and
      // the 64-bit value cannot wrap.
      if (n > 0xFFFFFFFFull) return false;
      ++at;
      ++digits;
    }
    if (digits == 0) return false;
    v[part] = static_cast<unsigned>(n);
  }
  if (major != nullptr) *major = v[0];
  if (minor != nullptr) *minor = v[1];
  return true;
}

}  // namespace isdm

// The finding is passed on through SDDisableAENSupport and SDSetIsVMwareOS; the return value is 0
// in either case.
ZV_API std::int32_t OSD_InitialOSCheck(const char* driver) {
  const std::int32_t newer = OSD_Is2_4();
  SDfprintfND(__FILE__, __LINE__, 1024, "OSD_InitialOSCheck - KernalVersionIs_2.4=%d\n", static_cast<int>(newer));
  if (newer == 1 && driver != nullptr) {
    char path[300];
    std::snprintf(path, sizeof path, "%s/%s", kVmkPrefix, driver);
    // This call may create the node as a side effect, so the check can succeed on a system where
    // the node was missing before.
    if (zvapi_charnode_exist(path, driver) != 0) {
      SDDisableAENSupport(1);
      SDSetIsVMwareOS(1);
      SDfprintfND(__FILE__, __LINE__, 1024,
                  "OSD_InitialOSCheck - Detected VMware OS, Disabling AENs, Threads, and Mutexes\n");
    }
  }
  return 0;
}

// Returns 1 when the node can be opened, if need be after creating it from the device number in
// sysfs. Every failure on the way gives 0, and no descriptor stays open.
ZV_API std::int32_t zvapi_charnode_exist(const char* path, const char* driver) {
  if (path == nullptr || driver == nullptr) return 0;
  int fd = zv::dev_open_path(path, O_RDWR);
  if (fd >= 0) {
    zv::dev_close(fd);
    return 1;
  }
  char text[81] = {};
  // The buffer starts zeroed and is read as a C string. The newline sysfs puts at the end is
  // trimmed before the numbers are parsed.
  if (zv::sysfs_read(driver, driver, "dev", text, sizeof text) < 0) return 0;
  unsigned major = 0, minor = 0;
  std::string_view line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  if (!isdm::parse_dev_numbers(line, &major, &minor)) return 0;
  const dev_t number = makedev(major, minor);
  // Device number 0:0 names no driver, so no node is made for it.
  if (number == 0) return 0;
  zv::DevDir dir;
  std::string name;
  if (!zv::split_node_path(path, &dir, &name)) return 0;
  if (zv::dev_mknod(dir, name.c_str(), S_IFCHR | 0600, number) != 0) return 0;
  // Creating the node proves nothing about the driver behind it; only a successful open does.
  fd = zv::dev_open_path(path, O_RDWR);
  if (fd < 0) return 0;
  zv::dev_close(fd);
  return 1;
}

// Success is told by the handle, not by the return value: a node that cannot be opened also
// returns 0, but with *handle at 0. On success the descriptor belongs to the caller, who must
// close it. A node that opens but does not confirm the instance is closed here and gives 1.
ZV_API std::int32_t OSD_OpenPhysDevice(std::uint32_t instance, std::int32_t* handle, const char* path,
                                      std::uint8_t* count) {
  if (handle != nullptr) *handle = 0;
  int fd = open_node(path);
  if (fd < 0) return 0;
  std::uint8_t answer[2] = {0, 0};
  std::int32_t ioctl_rc = 0;
  SDMGT_STATUS rc = send_on_node(fd, instance, isdm::kPortCount, 0, answer, sizeof answer, &ioctl_rc);
  // The count arrives low byte first: bytes 2 and 1 mean 0x0102, or 258 ports.
  const std::uint16_t ports = static_cast<std::uint16_t>(answer[0] | answer[1] << 8);
  // Instances count from 0, so a node reporting 2 ports accepts instances 0 and 1 and refuses 2.
  if (rc == SDMGT_NONE && ioctl_rc == 0 && ports > instance) {
    if (handle != nullptr) *handle = fd;
    // The caller's counter is one byte wide, so 300 ports are reported as 255 and not as the low
    // byte, 44.
    if (count != nullptr) *count = static_cast<std::uint8_t>(ports > 255 ? 255 : ports);
    return 0;
  }
  zv::dev_close(fd);
  return 1;
}

// Holds the access mutex for the whole request and copies the MAC out of the portal record. When
// the request fails, dest is not touched, so the caller should preset it.
ZV_API SDMGT_STATUS OSD_SDGetHbaDevicePortalMAC(std::int32_t handle, std::uint32_t instance, std::uint8_t* dest,
                                               std::uint32_t length) {
  if (LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) != SDMGT_NONE) return SDMGT_CANNOT_RESERVE_MUTEX;
  std::uint8_t portal[isdm::kPortalRecordSize] = {};
  SDMGT_STATUS rc = send_on_node(handle, instance, isdm::kQuery, 2, portal, sizeof portal, nullptr);
  if (rc == SDMGT_NONE && dest != nullptr) {
    // The copy stops at the end of the portal record, whatever length the caller gives.
    const std::uint32_t room = static_cast<std::uint32_t>(sizeof portal - isdm::kPortalMacAt);
    std::memcpy(dest, portal + isdm::kPortalMacAt, length < room ? length : room);
  }
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
  return rc;
}

// Compares the instance number only. Ports of different nodes can share a number, and the first
// entry wins; find_node_inst is the lookup that also checks the node. Instance 255 matches an
// entry without an instance.
ZV_API std::int32_t FindDrvInst(const SDMGT_DEVICE_ENTRY* table, std::uint32_t instance, std::int32_t* index) {
  if (table == nullptr) return 0;
  for (int i = 0; i < isdm::kDiscoverySlots; ++i) {
    if (table[i].drvr_inst == instance) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

// All ports of one node carry the same path, so this finds the first of them. An empty path
// matches the first free entry.
ZV_API std::int32_t FindPathInst(const SDMGT_DEVICE_ENTRY* table, const char* path, std::int32_t* index) {
  if (table == nullptr || path == nullptr) return 0;
  for (int i = 0; i < isdm::kDiscoverySlots; ++i) {
    if (std::strncmp(table[i].phys_path, path, sizeof table[i].phys_path) == 0) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

// Takes the lowest free slot but does not reserve it: the slot stays free until the caller writes
// a phys_path into it.
ZV_API std::int32_t GetFreeInstEntry(const SDMGT_DEVICE_ENTRY* table, std::int32_t* index) {
  if (table == nullptr) return 0;
  for (int i = 0; i < isdm::kDiscoverySlots; ++i) {
    if (table[i].phys_path[0] == '\0') {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

// A free entry of the device table given to a port the driver answers at
// `path`, instance `inst`; false when the table is full.
static bool take_free_entry(const char* path, const char* driver, const std::uint8_t* mac, std::uint32_t inst,
                            std::int32_t* at) {
  if (GetFreeInstEntry(globalDevice, at) == 0) return false;
  SDMGT_DEVICE_ENTRY& e = globalDevice[*at];
  std::snprintf(e.phys_path, sizeof e.phys_path, "%s", path);
  std::memset(e.model, 0, sizeof e.model);
  // The model field starts out as the driver name, which the stale sweep in OSD_FindAllInstances
  // compares with. OSD_OpenDevice later writes the model text reported by the port over it.
  std::snprintf(e.model, sizeof e.model, "%s", driver);
  std::memcpy(e.mac_addr, mac, sizeof e.mac_addr);
  e.drvr_inst = static_cast<std::uint8_t>(inst);
  return true;
}

// Finds the node, opens it once to learn the port count, then walks the instances and matches each
// port to the table by MAC. OSD_LoadLib marks the entries stale beforehand; a port met here loses
// the mark, and what is still marked at the end is cleared.
ZV_API SDMGT_STATUS OSD_FindAllInstances(const char* driver, void*) {
  if (driver == nullptr) return SDMGT_INVALID_PARAMETER;
  // As large as phys_path, so a path is cut at the same place in both and the comparisons in
  // find_node_inst hold.
  char path[sizeof globalDevice[0].phys_path];
  const std::int32_t kernel = OSD_Is2_4();
  if (kernel == 1) {
    std::snprintf(path, sizeof path, "%s/%s", kDevPrefix, driver);
    if (zvapi_charnode_exist(path, driver) == 0) {
      SDfprintfND(__FILE__, __LINE__, 1024, "Enter: OSD_FindAllInstances, NO DRIVER PATH TO=%s\n", path);
      std::snprintf(path, sizeof path, "%s/%s", kVmkPrefix, driver);
      if (zvapi_charnode_exist(path, driver) == 0) {
        SDfprintfND(__FILE__, __LINE__, 1024, "Enter: OSD_FindAllInstances, NO DRIVER PATH TO VMWARE=%s\n", path);
        return SDMGT_NONE;
      }
    }
  } else if (kernel == 0) {
    std::snprintf(path, sizeof path, "%s/%s/HbaApiNode", "/proc/scsi/", driver);
  } else {
    return SDMGT_NONE;
  }

  SDMGT_STATUS result = 1;
  std::int32_t fd = 0;
  std::uint8_t reported = 0;
  // Tries one instance number after another until the node confirms one. The descriptor then
  // serves all the ports of the node, not just the one probed.
  for (std::uint32_t probe = 0; probe < static_cast<std::uint32_t>(isdm::kDiscoverySlots) && fd == 0; ++probe)
    result = static_cast<SDMGT_STATUS>(OSD_OpenPhysDevice(probe, &fd, path, &reported));

  if (fd != 0) {
    int found = 0;
    // Runs until as many ports were met as the node reported, so gaps are allowed. With 2 ports at
    // instances 0 and 3, instances 1 and 2 are skipped and the loop ends after 3.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(isdm::kDiscoverySlots) && found < reported; ++i) {
      std::uint8_t mac[6] = {};
      result = OSD_SDGetHbaDevicePortalMAC(fd, i, mac, sizeof mac);
      SDfprintfND(__FILE__, __LINE__, 1024,
                  "INITIAL MAC: OSD_FindAllInstances, fildes=0x%x, inst=%d, ret=0x%x MACAddr=%x:%x:%x:%x:%x:%x\n",
                  static_cast<unsigned>(fd), static_cast<int>(i), result, mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
      std::int32_t at = -1;
      // The driver's instances need not follow each other: one it has no
      // port at answers so.
      if (result == SDMGT_DEV_NOT_FOUND) continue;
      if (result != SDMGT_NONE) {
        // The port is there though its MAC could not be read: its entry
        // (the one it had, or a new one) stays in its place.
        if (!find_node_inst(path, i, &at)) {
          const std::uint8_t unread[6] = {};
          if (!take_free_entry(path, driver, unread, i, &at)) {
            result = SDMGT_OUT_OF_MEMORY;
            break;
          }
          // Recorded only for a newly taken entry. An entry the port already had keeps its earlier
          // MAC and can still be opened.
          if (at < isdm::kDiscoverySlots) g_unread[at] = result;
        }
        globalDevice[at].stale = 0;
        globalDevice[at].hbaCount = reported;
        ++found;
        // One unreadable MAC must not fail the scan of the whole driver.
        result = SDMGT_NONE;
        continue;
      }
      if (zvutil_MACInTable(globalDevice, mac, &at) != 0) {
        SDMGT_DEVICE_ENTRY& e = globalDevice[at];
        if (e.drvr_inst == kNoInstance) {
          // A port whose instance went to another keeps no road to its
          // driver otherwise.
          e.drvr_inst = static_cast<std::uint8_t>(i);
        } else if (e.drvr_inst != i) {
          std::int32_t holder = -1;
          // The previous holder loses the number, so two entries of a node never claim the same
          // instance. If ports A (0) and B (1) swap, instance 0 answers with B's MAC: A becomes
          // 255 and B becomes 0. Instance 1 then answers with A's MAC, and A gets 1.
          if (find_node_inst(path, i, &holder)) globalDevice[holder].drvr_inst = kNoInstance;
          e.drvr_inst = static_cast<std::uint8_t>(i);
        }
      } else if (!take_free_entry(path, driver, mac, i, &at)) {
        // The table is full: ports entered so far stay, and the remaining instances are not asked.
        result = SDMGT_OUT_OF_MEMORY;
        break;
      }
      globalDevice[at].stale = 0;
      globalDevice[at].hbaCount = reported;
      ++found;
    }
    zv::dev_close(fd);
  }

  for (int i = 0; i < isdm::kDiscoverySlots; ++i) {
    SDMGT_DEVICE_ENTRY& e = globalDevice[i];
    // Limited to this driver's entries, because those of the drivers still to be scanned are
    // marked stale as well.
    if (e.phys_path[0] != '\0' && e.stale == 1 && std::strncmp(e.model, driver, sizeof e.model) == 0) clear_entry(e);
  }
  return result;
}

// Rescans the drivers at most once per interval; a call in between returns success and leaves the
// table as it is. Entries are marked stale before the scan and not cleared, which is how known
// ports keep their indexes.
ZV_API SDMGT_STATUS OSD_LoadLib(void) {
  const std::int64_t now = zv::wall_seconds();
  if (updatedLast == 0) {
    for (int i = 0; i < isdm::kDiscoverySlots; ++i) clear_entry(globalDevice[i]);
  } else {
    // The distance is taken in both directions, so a clock set back does not block rescans: last
    // scan at 1000 and now 400 gives 600 seconds, and the scan runs.
    const std::int64_t since = now > updatedLast ? now - updatedLast : updatedLast - now;
    if (since <= kRescanSeconds) return SDMGT_NONE;
    for (int i = 0; i < isdm::kDiscoverySlots; ++i) globalDevice[i].stale = 1;
  }
  SDMGT_STATUS first = SDMGT_NONE;
  bool any_ok = false;
  for (std::size_t d = 0; d < sizeof kDrivers / sizeof kDrivers[0]; ++d) {
    SDMGT_STATUS rc = OSD_FindAllInstances(kDrivers[d], nullptr);
    if (d == 0) first = rc;
    if (rc == SDMGT_NONE) any_ok = true;
  }
  // Read again after the scan, so the time the scan took does not count towards the interval.
  updatedLast = zv::wall_seconds();
  // A clock at 0 would read as "never scanned".
  if (updatedLast == 0) updatedLast = 1;
  // One driver that scans successfully is enough, since a machine need not have all of them
  // loaded.
  return any_ok ? SDMGT_NONE : first;
}

// Refreshes the table first, so the entry is judged by a recent scan. It then opens the port's
// node, stores the descriptor in g_fd and in the entry, and fills in the model and serial number.
ZV_API SDMGT_STATUS OSD_OpenDevice(SDMGT_HANDLE device, SDMGT_HANDLE* opened) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (OSD_LoadLib() != SDMGT_NONE) return SDMGT_UNKNOWN;
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (e.phys_path[0] == '\0') return SDMGT_DEV_NOT_FOUND;
  // g_unread covers only the scanned slots, so the index is checked against that size before it is
  // used.
  if (device < static_cast<SDMGT_HANDLE>(isdm::kDiscoverySlots) && g_unread[device] != SDMGT_NONE)
    return g_unread[device];
  const int fd = open_node(e.phys_path);
  // Set before the result of the open is checked, so the caller gets the index even when the open
  // fails; the status decides.
  if (opened != nullptr) *opened = device;
  if (fd <= 0) {
    // The caller gets the system's error number as its status. EBADF stands in when errno is 0, so
    // that a failed open cannot look like success.
    const int err = errno != 0 ? errno : EBADF;
    g_fd[device] = fd;
    return static_cast<SDMGT_STATUS>(err);
  }
  // A re-open replaces the handle: the old one would otherwise stay open for good.
  if (e.handle > 0 && e.handle != fd) zv::dev_close(e.handle);
  // Both copies are stored before the queries below, which are given the device index and not the
  // descriptor.
  g_fd[device] = fd;
  e.handle = fd;
  SDMGT_STATUS rc = SDMGT_NONE;
  std::int32_t model = 0;
  if (zvutil_GetHbaModel(device, &model) != SDMGT_NONE) {
    // The descriptor stays open and stored even though an error is returned, and the serial number
    // and model text are still fetched.
    rc = SDMGT_INVALID_HANDLE;
  } else {
    e.hbaModel = model;
  }
  // Built from byte arrays only, so there is no padding: serial starts at byte 20, mac at 68,
  // manufacturer at 74, model at 202. It begins zeroed, and the status of the portal query is not
  // looked at.
  struct {
    std::uint8_t ip[20];
    char serial[48];
    std::uint8_t mac[6];
    char manufacturer[128];
    char model[128];
    std::uint8_t rest[2048];
  } portal{};
  SDGetHbaDevicePortalPropertyiSCSI(device, 0, &portal);
  zv::copy_field(e.SerialNum, sizeof e.SerialNum, portal.serial, sizeof portal.serial);
  zv::copy_field(e.model, sizeof e.model, portal.model, sizeof portal.model);
  return rc;
}

ZV_API SDMGT_STATUS OSD_GetHBACount(SDMGT_HANDLE device, std::int32_t* count) {
  std::uint8_t answer[2] = {0, 0};
  std::uint32_t got = 0;
  SDMGT_STATUS rc = OSD_ioctl(device, isdm::kPortCount, 0, nullptr, 0, answer, sizeof answer, &got, 0, 0,
                              isdm::kDirResponse, nullptr);
  // The count is assembled low byte first. On failure it is -1, which cannot be mistaken for a
  // real count.
  if (count != nullptr) *count = rc == SDMGT_NONE ? static_cast<std::int32_t>(answer[0] | answer[1] << 8) : -1;
  return rc;
}

// Asks until the driver gives the name or the retries run out. On success kOsDevNameSize bytes are
// copied, so name must have room for all of them; a name that fills the field gets no terminator.
// After a failure name is empty.
ZV_API SDMGT_STATUS OSD_GetVMWareOSDevName(SDMGT_HANDLE device, char* name) {
  if (name == nullptr) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  bool seen_23 = false, seen_2 = false, seen_other = false;
  std::int32_t budget = 0;
  std::uint32_t interval = 0;
  char when[64];
  for (;;) {
    char answer[isdm::kOsDevNameSize + 1] = {};
    std::uint32_t got = 0;
    SDMGT_STATUS rc = OSD_ioctl(device, isdm::kOsDevName, 0, nullptr, 0, answer, isdm::kOsDevNameSize, &got, 0, 0,
                                isdm::kDirResponse, nullptr);
    getTimePidString(when, sizeof when);
    if (rc == SDMGT_NONE) {
      std::memcpy(name, answer, isdm::kOsDevNameSize);
      ISDM_TRACE(dev, 1024, "%s-OSD_GetVMWareOSDevName(obj), SUCCESS PortDev#=%d OSDevName=%.64s, ReturnStatus=0x%x\n",
                 when, dev, answer, rc);
      return SDMGT_NONE;
    }
    name[0] = '\0';
    if (rc == 23) {
      // Each kind of status sets the budget and the interval only the first time it is seen, so
      // alternating statuses cannot keep the loop alive. When a kind returns, it goes on with the
      // values set last.
      if (!seen_23) {
        seen_23 = true;
        budget = 30;
        interval = 1000;
      }
    } else if (rc == 2) {
      if (!seen_2) {
        seen_2 = true;
        budget = 3000;
        interval = 10;
      }
    } else if (!seen_other) {
      seen_other = true;
      budget = 15;
      interval = 200;
    }
    ISDM_TRACE(dev, 1024, "%s-OSD_GetVMWareOSDevName(obj), FAILED PortDev#=%d, OSDevName=%s, ReturnStatus=0x%x\n", when,
               dev, name, rc);
    OSD_SleepMillis(interval);
    // The budget counts retries after the first attempt. A budget of 15 at 200 ms gives 16
    // attempts, each followed by a sleep, or about 3.2 seconds.
    if (--budget < 0) return rc;
  }
}

// Returns the first index from 0 to 127 whose record is not in use, or -1 when all are taken. A
// failed read ends the search and its status is returned.
ZV_API std::int32_t OSD_GetPhysicalDeviceIndex(SDMGT_HANDLE device) {
  const auto dev = static_cast<std::int32_t>(device);
  for (std::uint16_t index = 0; index < 128; ++index) {
    std::uint8_t ddb[isdm::kDdbRecordSize] = {};
    std::uint32_t got = 0;
    SDMGT_STATUS rc = OSD_ioctl(device, isdm::kGetData, 3, nullptr, 0, ddb, sizeof ddb, &got, index, 0,
                                isdm::kDirResponse, nullptr);
    if (rc != SDMGT_NONE) {
      if ((rc & 0xF0000000u) == 0x20000000u)
        ISDM_TRACE(dev, 0x50, "SDM: SDGetPhysicalDeviceIndex: bad status: %x \n", rc);
      else
        ISDM_TRACE(dev, 0x50, "SDM: SDGetPhysicalDeviceIndex: ioctl failed: %x \n", rc);
      return static_cast<std::int32_t>(rc);
    }
    const std::uint32_t in_use = static_cast<std::uint32_t>(ddb[isdm::kDdbInUseAt]) |
                                 static_cast<std::uint32_t>(ddb[isdm::kDdbInUseAt + 1]) << 8 |
                                 static_cast<std::uint32_t>(ddb[isdm::kDdbInUseAt + 2]) << 16 |
                                 static_cast<std::uint32_t>(ddb[isdm::kDdbInUseAt + 3]) << 24;
    if (in_use == 0) return index;
  }
  return -1;
}

ZV_API std::int32_t zvutil_GetPhysicalDeviceIndex(SDMGT_HANDLE device) { return OSD_GetPhysicalDeviceIndex(device); }

// Copies the third piece of a slash-separated path: "/vmfs/devices/char/x" gives "char". With
// fewer than three pieces dest is empty and the call still succeeds.
ZV_API SDMGT_STATUS zvutil_ExtractHostDevice(const char* source, std::uint32_t length, char* dest) {
  if (source == nullptr || dest == nullptr) return SDMGT_INVALID_PARAMETER;
  char work[64] = {};
  // No piece is longer than the work text: the destination is cleared that
  // far at most, never the whole of a length larger than the buffer.
  if (length > 0) std::memset(dest, 0, std::min<std::size_t>(length, sizeof work));
  // At most 63 bytes are taken, so the zeroed work text keeps its terminator for strtok_r.
  std::memcpy(work, source, strnlen(source, sizeof work - 1));
  int piece = 0;
  char* save = nullptr;
  // strtok_r skips empty pieces, so leading or doubled slashes do not count.
  for (char* tok = strtok_r(work, "/", &save); tok != nullptr; tok = strtok_r(nullptr, "/", &save)) {
    if (++piece == 3) {
      if (length > 0) {
        // One byte is left for the terminator, which the clearing above has already put there.
        const std::size_t n = strnlen(tok, length - 1);
        std::memcpy(dest, tok, n);
      }
      break;
    }
  }
  return SDMGT_NONE;
}

ZV_API std::int32_t zvapi_unload_lib(void) {
  globalDevice[0].phys_path[0] = '\0';
  return 0;
}
