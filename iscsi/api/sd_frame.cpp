// The port table, the process-wide flags, the call frame, the version call
// and the feature and install-directory setters.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "osd.h"
#include "sdprops.h"
#include "zv/clock.h"
#include "zvutil.h"
#include "sdmgt.h"
#include "zv/export.h"

ZV_EXPORT SDMGT_DEVICE_ENTRY globalDevice[isdm::kDeviceCount] = {};
ZV_EXPORT std::int32_t g_IsVMwareOS = 0;
ZV_EXPORT std::int32_t g_DisableAENSupport = 0;
ZV_EXPORT ISD_API_FEATURES g_ISDApiFeatures = {0, 0};
ZV_EXPORT char g_ISDMInstallDirectory[256] = {};

namespace isdm {

bool device_index_ok(SDMGT_HANDLE device) { return device < static_cast<SDMGT_HANDLE>(kDeviceCount); }

bool ddb_index_ok(SDMGT_HANDLE device, std::uint32_t index) {
  if (!device_index_ok(device) || index > 0xFFFF) return false;
  const std::int32_t entries = globalDevice[device].maxRamDDBs;
  return entries <= 0 || index < static_cast<std::uint32_t>(entries);
}

bool flash_ddbs_ok(SDMGT_HANDLE device, std::uint32_t first, std::uint32_t count) {
  if (!device_index_ok(device)) return false;
  const std::int32_t slots = globalDevice[device].maxFlashDDBs;
  return slots <= 0 || std::uint64_t{first} + count <= static_cast<std::uint64_t>(slots);
}

SDMGT_STATUS frame_enter(const char* name, SDMGT_HANDLE device) {
  if (LockiSDMAccessMutex(g_AccessMutexHandle, kLockTimeout) != SDMGT_NONE) return SDMGT_CANNOT_RESERVE_MUTEX;
  ISDM_TRACE(static_cast<std::int32_t>(device), 4, "Enter: %s\n", name);
  return SDMGT_NONE;
}

void frame_leave(const char* name, SDMGT_HANDLE device, SDMGT_STATUS rc) {
  ISDM_TRACE(static_cast<std::int32_t>(device), 1024, "Exit: %s, rc = %#x\n", name, rc);
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
}

}  // namespace isdm

ZV_API std::uint32_t SDGetVersioniSCSI(char* buffer, int length) {
  if (buffer != nullptr && length >= 1) {
    char work[260];
    std::snprintf(work, sizeof work, "%02d.%02d.%02d.%02d ZVSDM.DLL %02d IOCTL", 0, 6, 3, 30, 6);
    // The text and its terminator, cut to the length: never the padding of a
    // length larger than the text, which may be larger than the buffer too.
    const std::size_t n = std::min(static_cast<std::size_t>(length), std::strlen(work) + 1);
    std::memcpy(buffer, work, n);
    buffer[n - 1] = '\0';
  }
  return isdm::kApiVersion;
}

ZV_API std::int32_t SDIsVMwareOS(void) { return g_IsVMwareOS; }

ZV_API std::int32_t SDSetIsVMwareOS(std::int32_t flag) {
  g_IsVMwareOS = flag;
  return 0;
}

ZV_API std::int32_t SDDisableAENSupport(std::int32_t flag) {
  // Events never reach a process on a VMware host: the switch stays off there.
  g_DisableAENSupport = g_IsVMwareOS != 0 ? 1 : flag;
  return 0;
}

ZV_API std::int32_t zvutil_MACInTable(const SDMGT_DEVICE_ENTRY* table, const std::uint8_t* mac, std::int32_t* index) {
  if (table == nullptr || mac == nullptr) return 0;
  for (int i = 0; i < isdm::kDiscoverySlots; ++i) {
    if (std::memcmp(table[i].mac_addr, mac, sizeof table[i].mac_addr) == 0) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

ZV_API SDMGT_STATUS SDISetAPIFeatures(const std::uint32_t* masks) {
  if (masks == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 1024, "Exit: SDISetAPIFeatures - INVALID PARAM, Null Input\n");
    return SDMGT_INVALID_PARAMETER;
  }
  g_ISDApiFeatures.FeatureMask1 = masks[0];
  g_ISDApiFeatures.FeatureMask2 = masks[1];
  SDfprintfND(__FILE__, __LINE__, 1024, "Exit: SDISetAPIFeatures mask1=0x%x, mask2=0x%x\n", masks[0], masks[1]);
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS SDIGetAPIFeatures(std::uint32_t* masks) {
  if (masks == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 1024, "Exit: SDIGetAPIFeatures - INVALID PARAM, Null Input\n");
    return SDMGT_INVALID_PARAMETER;
  }
  masks[0] = g_ISDApiFeatures.FeatureMask1;
  masks[1] = g_ISDApiFeatures.FeatureMask2;
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS SDRARADADInit(const SDRARADAD_INIT* init) {
  if (init == nullptr) return SDMGT_INVALID_PARAMETER;
  std::memset(g_ISDMInstallDirectory, 0, sizeof g_ISDMInstallDirectory);
  std::size_t n = strnlen(init->InstallDirPath, sizeof g_ISDMInstallDirectory - 1);
  std::memcpy(g_ISDMInstallDirectory, init->InstallDirPath, n);
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS SDGetVMWareOSDevName(SDMGT_HANDLE device, char* name) {
  // Off a VMware host there is no name to give, but only for a port that is there.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (SDIsVMwareOS() == 0) return SDMGT_NONE;
  if (name == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetVMWareOSDevName", device, [&] { return OSD_GetVMWareOSDevName(device, name); });
}

ZV_API SDMGT_STATUS SDGetSystemBootTime(std::uint32_t* boot_time) { return OSD_GetSystemBootTime(boot_time); }

ZV_API std::int32_t SDGetDriverVersionNoIoctl(char* version) { return OSD_GetDriverVersionNoIoctl(version); }

// The current time and its text without the newline, cut to the buffer.
ZV_API SDMGT_STATUS GetLocalTimeStrAndAbsTime(char* buffer, std::int32_t length, std::int64_t* now) {
  const std::time_t t = static_cast<std::time_t>(zv::wall_seconds());
  if (now != nullptr) *now = static_cast<std::int64_t>(t);
  if (buffer == nullptr || length <= 0) return SDMGT_NONE;
  char text[64] = {};
  // The 24 characters and their terminator inside the length, nothing past.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), 25);
  std::memset(buffer, 0, n);
  if (ctime_r(&t, text) == nullptr) return SDMGT_NONE;
  std::memcpy(buffer, text, std::min<std::size_t>(24, n - 1));
  return SDMGT_NONE;
}
