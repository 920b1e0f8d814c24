// The binding of the low-level iSCSI driver library: where the file is
// looked for, the 61 entry points resolved into one table, the library's
// start and feature masks, and its unloading.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ildapi.h"
#include "osd.h"
#include "zv/export.h"
#include "zv/paths.h"

// Finds and loads the driver library, fills g_DRVAPILIB_ptrs with one function address per slot,
// and keeps the state that callers test before they use a slot. IFILDInit is the way in: it writes
// the install path into the caller's record, opens the library, runs its start function and then
// reads the feature masks. IFILDCleanUp runs the library's own clean-up and then unloads it. The
// status below is 0 while nothing is loaded, 1 while the library is open and 2 after a failed
// open; a slot may still be null at 1.
std::int32_t g_DRVAPILibInitStatus = 0;
void* g_ILDLibHandle = nullptr;
// Indexed by the ildif::kSlot_ constants. A null slot means that the library is not loaded or
// lacks that symbol, so callers test the status and the slot.
void* g_DRVAPILIB_ptrs[ildif::kSlotCount] = {};
ILD_API_FEATURES g_DRVAPIFeatures = {};
// Held as exactly 0 or 1, because the gates compare it with 1. At 0 the DriverSupported1 bits are
// ignored.
std::int32_t g_DriverMaskActive = 0;
char g_installDirectory[256] = {};
// The interface version the binding and wrappers are built against.
ZV_EXPORT extern const char g_DrvapiInterfaceMarker[] = "$Id: ZDRVAPI, v 0.01.00.04 2012/10/22 $";

namespace {

// Turns the entry point list into strings, so that name i is looked up for slot i. The order of
// the list has to match the slot numbers.
#define ILD_NAME(name, params) #name,
constexpr const char* kEntryNames[ildif::kSlotCount] = {ILD_ENTRY_POINTS(ILD_NAME)};
#undef ILD_NAME

constexpr SDMGT_STATUS kNotSupported = 0x40000066;

// A library file the process may run: a regular file owned by root or by
// the process's own user, which nobody else can change.
bool trusted_file(const char* path) {
  // stat follows symbolic links, so owner and mode are those of the file a link leads to. Mode
  // 0755 passes, as 0755 & 0022 is 0; mode 0775 leaves 0020 and is refused.
  struct stat st{};
  if (::stat(path, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void* open_trusted(const char* path) {
  // A path without a leading slash is turned down with no trace line; dlopen would look up a bare
  // name in the system's library search path.
  if (path[0] != '/') return nullptr;
  if (!trusted_file(path)) {
    SDfprintfND(__FILE__, __LINE__, 80, "openDRVAPILibrary() - refused \"%s\": not a root-owned file closed to others\n",
                path);
    return nullptr;
  }
  // RTLD_NOW resolves undefined symbols at load, so a missing dependency shows as a failed open
  // here and not in the middle of a later call.
  return dlopen(path, RTLD_NOW);
}

void free_logged(void* p) { std::free(p); }

}  // namespace

// Writes the prefix and then as much of the pending dlerror text as fits. dlerror hands a message
// out once, so a second call right after this one finds none.
ZV_API SDMGT_STATUS GetLastErrorStr(std::int32_t size, char* buffer) {
  if (buffer == nullptr || size <= 0) return 0;
  static constexpr char kPrefix[] = "Error Message Returned: ";
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", kPrefix);
  const char* why = dlerror();
  // The prefix takes 24 characters and the NUL one more. A size of 128 allows 102 characters of
  // reason, 127 bytes in all with the NUL; at 26 or less the prefix stands alone, cut if it has to
  // be.
  const std::int32_t room = size - 26;
  if (why != nullptr && room > 0) {
    const std::size_t have = std::strlen(buffer);
    std::snprintf(buffer + have, static_cast<std::size_t>(size) - have, "%.*s", static_cast<int>(room), why);
  }
  // snprintf has ended the text inside the size already.
  return 0;
}

ZV_API SDMGT_STATUS openDRVAPILibrary(void) {
  SDfprintfND(__FILE__, __LINE__, 4, "Enter: openDRVAPILibrary()\n");
  SDfprintfND(__FILE__, __LINE__, 4, "openDRVAPILibrary, FeatureMask1=0x%x; FeatureMask2=0x%x\n",
              g_ISDApiFeatures.FeatureMask1, g_ISDApiFeatures.FeatureMask2);
  // The old handle is dropped here without dlclose, so a library that is still open has to go
  // through closeDRVAPILibrary first.
  g_ILDLibHandle = nullptr;
  std::memset(g_DRVAPILIB_ptrs, 0, sizeof g_DRVAPILIB_ptrs);

  char path[512] = {};
  // strnlen and the precision in the format bound the read, so a directory text that fills its
  // array without a NUL is handled. A directory of /opt/a gives /opt/a/ plus the library name; an
  // empty one leaves path empty and skips the first attempt.
  const std::size_t dir_len = strnlen(g_ISDMInstallDirectory, sizeof g_ISDMInstallDirectory);
  if (dir_len > 0) {
    const bool slash = g_ISDMInstallDirectory[dir_len - 1] == '/';
    std::snprintf(path, sizeof path, "%.*s%s%s", static_cast<int>(dir_len), g_ISDMInstallDirectory, slash ? "" : "/",
                  ILD_LIBRARY_NAME);
  }
  SDfprintfND(__FILE__, __LINE__, 4, "openDRVAPILibrary() - App Install Directory=\"%s\"\n", path);
  // Only absolute places: a relative one, or the working directory, would
  // run whatever code lies where the process happened to start.
  void* handle = nullptr;
  if (path[0] != '\0') {
    handle = open_trusted(path);
    if (handle != nullptr)
      SDfprintfND(__FILE__, __LINE__, 4, "openDRVAPILibrary() - App Loaded from Install Directory=\"%s\"\n", path);
  }
  if (handle == nullptr) {
    const std::string system = zv::sys_path("/usr/lib/" ILD_LIBRARY_NAME);
    handle = open_trusted(system.c_str());
    SDfprintfND(__FILE__, __LINE__, 4, "openDRVAPILibrary() - Attempt load from /usr/lib Directory, success=%d\n",
                handle != nullptr ? 1 : 0);
  }
  if (handle == nullptr) {
    char why[128];
    // A file turned down by the ownership test did not reach dlopen, so there may be no pending
    // reason and the text then ends after the prefix.
    GetLastErrorStr(sizeof why, why);
    SDfprintfND(__FILE__, __LINE__, 80, "openDRVAPILibrary dlopen( %s, RTLD_NOW ) failed:  %s\n", ILD_LIBRARY_NAME, why);
    g_DRVAPILibInitStatus = 2;
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  g_ILDLibHandle = handle;
  g_DRVAPILibInitStatus = 1;
  for (int i = 0; i < ildif::kSlotCount; ++i) {
    // Clears an older error, so that the text logged below belongs to this symbol.
    dlerror();
    g_DRVAPILIB_ptrs[i] = dlsym(handle, kEntryNames[i]);
    // A missing symbol does not undo the open: its slot stays null, the loop goes on and the
    // function still returns SDMGT_NONE.
    if (g_DRVAPILIB_ptrs[i] == nullptr) {
      char why[128];
      GetLastErrorStr(sizeof why, why);
      SDfprintfND(__FILE__, __LINE__, 80, "openDRVAPILibrary dlsym-GetProcAddress( %s ) failed:  %s\n",
                  kEntryNames[i], why);
    }
  }
  SDfprintfND(__FILE__, __LINE__, 4, "Exit: openDRVAPILibrary() rc=0x%x\n", 0u);
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS closeDRVAPILibrary(void) {
  // Acts only after a successful open, so a second close changes nothing and a status of 2 is
  // kept.
  if (g_DRVAPILibInitStatus == 1) {
    if (g_ILDLibHandle != nullptr) dlclose(g_ILDLibHandle);
    // These addresses point into the code just unloaded, so they have to go together with the
    // handle.
    std::memset(g_DRVAPILIB_ptrs, 0, sizeof g_DRVAPILIB_ptrs);
    g_ILDLibHandle = nullptr;
    g_DRVAPILibInitStatus = 0;
  }
  return SDMGT_NONE;
}

// Returns the error of the open, else the result of ILDInit, else kNotSupported when the library
// lacks that symbol. In the last two cases the library stays loaded, even if ILDInit failed.
ZV_API SDMGT_STATUS IFILDInit(ILD_INIT_PARAMS* params) {
  SDMGT_STATUS rc = kNotSupported;
  SDfprintfND(__FILE__, __LINE__, 4, "Enter: IFILDInit()\n");
  char dir[sizeof g_ISDMInstallDirectory + 1] = {};
  const std::size_t n = strnlen(g_ISDMInstallDirectory, sizeof g_ISDMInstallDirectory);
  std::memcpy(dir, g_ISDMInstallDirectory, n);
  if (n > 0 && dir[n - 1] != '/') dir[n] = '/';
  if (params != nullptr) {
    std::memset(params->InstallPath, 0, sizeof params->InstallPath);
    // Cut to one byte less than the field, which was zeroed first, so the text keeps its NUL.
    std::memcpy(params->InstallPath, dir, strnlen(dir, sizeof params->InstallPath - 1));
  }
  SDfprintfND(__FILE__, __LINE__, 4, "IFILDInit() - Set Lib iSCSI Install Path: %s \n",
              params != nullptr ? params->InstallPath : "");
  SDMGT_STATUS opened = openDRVAPILibrary();
  if (opened != SDMGT_NONE) {
    rc = opened;
  } else if (auto init = reinterpret_cast<ILDInit_fn>(g_DRVAPILIB_ptrs[ildif::kSlot_ILDInit])) {
    rc = static_cast<SDMGT_STATUS>(init(params));
    SDfprintfND(__FILE__, __LINE__, 4, "IFILDInit() sizeof ILD_INT8=%d, ILD_UINT8=%d, ILD_BOOLEAN=%d\n",
                static_cast<int>(sizeof(ILD_INT8)), static_cast<int>(sizeof(ILD_UINT8)),
                static_cast<int>(sizeof(ILD_BOOLEAN)));
    SDfprintfND(__FILE__, __LINE__, 4, "IFILDInit() sizeof ILD_INT16=%d, ILD_UINT16=%d\n",
                static_cast<int>(sizeof(ILD_INT16)), static_cast<int>(sizeof(ILD_UINT16)));
    SDfprintfND(__FILE__, __LINE__, 4, "IFILDInit() sizeof ILD_INT32=%d, ILD_UINT32=%d\n",
                static_cast<int>(sizeof(ILD_INT32)), static_cast<int>(sizeof(ILD_UINT32)));
    SDfprintfND(__FILE__, __LINE__, 4, "IFILDInit() sizeof ILD_HANDLE=%d, ILDMGT_HANDLE=%d\n",
                static_cast<int>(sizeof(ILD_HANDLE)), static_cast<int>(sizeof(ILDMGT_HANDLE)));
    SDfprintfND(__FILE__, __LINE__, 4, "IFILDInit() sizeof ILD_PVOID=%d\n", static_cast<int>(sizeof(ILD_PVOID)));
    SDfprintfND(__FILE__, __LINE__, 4, "IFILDInit() sizeof ILD_INT64=%d, ILD_UINT64=%d\n",
                static_cast<int>(sizeof(ILD_INT64)), static_cast<int>(sizeof(ILD_UINT64)));
  }
  // Runs after a failed open too: IFILDGetAPIFeatures then leaves the zeroed record alone and the
  // mask ends up inactive. Its result is dropped and does not change rc.
  std::memset(&g_DRVAPIFeatures, 0, sizeof g_DRVAPIFeatures);
  g_DriverMaskActive = 0;
  IFILDGetAPIFeatures(&g_DRVAPIFeatures);
  g_DriverMaskActive = g_DRVAPIFeatures.DriverFeatureMaskActive != 0 ? 1 : 0;
  SDfprintfND(__FILE__, __LINE__, 4, "Exit: IFILDInit() rc=0x%x\n", rc);
  return rc;
}

ZV_API SDMGT_STATUS IFILDGetAPIFeatures(ILD_API_FEATURES* features) {
  SDfprintfND(__FILE__, __LINE__, 4, "Enter: IFILDGetAPIFeatures() \n");
  SDMGT_STATUS rc = kNotSupported;
  auto fn = reinterpret_cast<ILDGetAPIFeatures_fn>(g_DRVAPILIB_ptrs[ildif::kSlot_ILDGetAPIFeatures]);
  if (g_DRVAPILibInitStatus == 1 && fn != nullptr && features != nullptr) {
    rc = static_cast<SDMGT_STATUS>(fn(features));
    if (rc == SDMGT_NONE) {
      SDfprintfND(__FILE__, __LINE__, 4,
                  "IFILDGetAPIFeatures()-Values Returned:\n  DriverFeatureMaskActive=%d\n  DriverSupported1=0x%x\n  "
                  "DriverSupported2=0x%x\n  CommandedFeatures1=0x%x\n  CommandedFeatures2=0x%x\n",
                  static_cast<int>(features->DriverFeatureMaskActive), features->DriverSupported1,
                  features->DriverSupported2, features->CommandedFeatures1, features->CommandedFeatures2);
      // Overrides the library's answer in the caller's record. When IFILDInit is the caller,
      // g_DriverMaskActive becomes 0 and the driver bit gates stop refusing.
      if ((g_ISDApiFeatures.FeatureMask1 & RARADAD_FEATURE_M1_DISABLE_DRVAPI_DRIVER_FEATURE_MASK) != 0) {
        SDfprintfND(__FILE__, __LINE__, 4,
                    "IFILDGetAPIFeatures()-FORCING DriverFeatureMaskActive to FALSE, flag "
                    "RARADAD_FEATURE_M1_DISABLE_DRVAPI_DRIVER_FEATURE_MASK is set.\n");
        SDfprintfND(__FILE__, __LINE__, 4, " RARADAD Feature Mask1=0x%x;   Feature Mask2=0x%x \n",
                    g_ISDApiFeatures.FeatureMask1, g_ISDApiFeatures.FeatureMask2);
        features->DriverFeatureMaskActive = 0;
      }
    }
  }
  SDfprintfND(__FILE__, __LINE__, 4, "Exit: IFILDGetAPIFeatures() rc=0x%x\n", rc);
  return rc;
}

ZV_API SDMGT_STATUS IFILDCleanUp(std::uint32_t value) {
  SDfprintfND(__FILE__, __LINE__, 4, "Enter: IFILDCleanUp()\n");
  // A refusal here returns ahead of closeDRVAPILibrary, so the library stays loaded.
  if (g_DriverMaskActive == 1 && (g_DRVAPIFeatures.DriverSupported1 & ILD_FEATURE_BASIC) == 0) {
    SDfprintfND(__FILE__, __LINE__, 4, "Exit: IFILDCleanUp() rc=0x%x, rc2=0x%x, Not Supported Feature, mask=0x%x\n",
                kNotSupported, 0u, g_DRVAPIFeatures.DriverSupported1);
    return kNotSupported;
  }
  auto fn = reinterpret_cast<ILDCleanUp_fn>(g_DRVAPILIB_ptrs[ildif::kSlot_ILDCleanUp]);
  if (g_DRVAPILibInitStatus == 1 && fn != nullptr) {
    const SDMGT_STATUS rc = static_cast<SDMGT_STATUS>(fn(value));
    // Unloading has to follow the call, since the function lives in the code being unloaded, and
    // it happens whatever rc says. The caller gets the clean-up's result; that of the close is
    // just traced.
    const SDMGT_STATUS rc2 = closeDRVAPILibrary();
    SDfprintfND(__FILE__, __LINE__, 4, "Exit: IFILDCleanUp() rc=0x%x, rc2=0x%x\n", rc, rc2);
    return rc;
  }
  SDfprintfND(__FILE__, __LINE__, 4, "Exit: IFILDCleanUp() rc=0x%x, rc2=0x%x\n", kNotSupported, 0u);
  return kNotSupported;
}

ZV_API SDMGT_STATUS SetInstallDir(const char* directory) {
  SDfprintfND(__FILE__, __LINE__, 4, "Enter: SetInstallDir()\n");
  // A null directory leaves the text empty. A long one is cut to 255 characters, and the zeroed
  // last byte ends it.
  std::memset(g_installDirectory, 0, sizeof g_installDirectory);
  if (directory != nullptr)
    std::memcpy(g_installDirectory, directory, strnlen(directory, sizeof g_installDirectory - 1));
  SDfprintfND(__FILE__, __LINE__, 4, "Exit: SetInstallDir() rc=0x%x\n", 0u);
  return SDMGT_NONE;
}

ZV_API void* ildif_Malloc(std::uint32_t size) {
  // A zero size gives null just as exhausted memory does, so the result alone does not tell the
  // two apart.
  if (size == 0) {
    SDfprintfND(__FILE__, __LINE__, 256, "**Attempted to allocate ZERO bytes - returning NULL...\n");
    return nullptr;
  }
  void* p = std::malloc(size);
  if (p == nullptr)
    SDfprintfND(__FILE__, __LINE__, 256, "**Attempted to allocate %d bytes failed - OUT OF MEMORY - returning NULL...\n",
                static_cast<int>(size));
  return p;
}

ZV_API void* ildif_ZMalloc(std::uint32_t size) {
  void* p = ildif_Malloc(size);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

// Takes the address of the caller's pointer and sets it to null after freeing, so a second call on
// the same variable stops at the null test.
ZV_API void ildif_PtrFree(void** p) {
  if (p == nullptr || *p == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 256, "CoreFree: Attempted to free NULL pointer...\n");
    return;
  }
  const auto v = reinterpret_cast<std::uintptr_t>(*p);
  // These two values are treated as fill patterns, not heap addresses: nothing is freed and the
  // caller's pointer keeps its value.
  if (v == static_cast<std::uintptr_t>(0xCCCCCCCCu) || v == static_cast<std::uintptr_t>(0xFFFFFFFFu)) {
    SDfprintfND(__FILE__, __LINE__, 256, "CoreFree: Attempted to free UnInitialized pointer...\n");
    return;
  }
  free_logged(*p);
  *p = nullptr;
}
