// The unified API's lifecycle: build, tear down, refresh and swap the adapter
// inventory under the access mutex, and tell the host when it is stale.
#include "uapi/zuapi.h"

#include <hbaapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "cna/cnaapi.h"
#include "core/core.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "core/ossimpl.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/zuapiAccessMutex.h"
#include "fcmodel/engine/devicelist.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"
#include "uapi/iscsi/iscsi_layer.h"
#include "uapi/nic/nic_inventory.h"
#include "zv/paths.h"

// Keeps two adapter inventories, a main one the host reads and a backup built beside it, as lists
// of adapters holding ports holding protocol records. ZUAPI_Initialize() prepares logging, paths
// and vendor libraries, then builds the main list; ZUAPI_RefreshData() runs a teardown and that
// same start again with guInRefreshData raised, so that one-time setup is skipped.
// ZUAPI_UpdateBackupAdapterList() followed by ZUAPI_SwapBackupToMainAdapterList() replaces the
// main list without a teardown. ZUAPI_DidConfigChange() polls for events and reports
// guConfigChanged. The Find functions lead a caller's record, perhaps a copy, back to the live
// entry.
#define UAPI_DEBUG(...) LogDebug(__FILE__, __LINE__, __VA_ARGS__)
#define UAPI_ERROR(...) LogError(__FILE__, __LINE__, __VA_ARGS__)
#define UAPI_WARNING(...) LogWarning(__FILE__, __LINE__, __VA_ARGS__)

namespace {

// The cast turns -1 into the largest unsigned value, 4294967295 where unsigned has 32 bits.
constexpr unsigned kWaitWithoutLimit = static_cast<unsigned>(-1);
constexpr char kWorkDirectory[] = "/var/tmp/adapter_provider";

// Held for the life of a lifecycle call; recursive for the holding thread.
class AccessHold {
 public:
  // An id of zero or below never reaches the lock call. When the lock is not taken the caller
  // still runs, and held_ stays false so that the destructor does not release a hold this object
  // never had.
  AccessHold() : id_(getZUAPIMutexID()) {
    held_ = id_ > 0 && zuapi_LockAccessMutex(id_, kWaitWithoutLimit) == 0;
    if (!held_) UAPI_ERROR("Unable to take the access mutex (id %d); going on without it", id_);
  }
  ~AccessHold() {
    if (held_) zuapi_UnlockAccessMutex(id_);
  }
  // A copy would unlock a second time for a single lock, so copying is ruled out.
  AccessHold(const AccessHold&) = delete;
  AccessHold& operator=(const AccessHold&) = delete;

 private:
  int id_;
  bool held_ = false;
};

// The work directory is private to root: made with 0700, and trusted only
// as a root-owned directory, never through a link someone left in its place.
void make_work_directory() {
  char path[4096];
  if (zv::sys_path(kWorkDirectory, path, sizeof path) == nullptr) return;
  // EEXIST is let through because the directory normally remains from an earlier start; the
  // lstat() below then judges what is there.
  if (mkdir(path, 0700) != 0 && errno != EEXIST) {
    UAPI_WARNING("Unable to create %s: %s", path, std::strerror(errno));
    return;
  }
  struct stat st{};
  if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0)
    UAPI_WARNING("%s is not a directory owned by root; it is not used", path);
}

// Level 0 silences output and ignores the rest; otherwise each of the low four bits switches on
// one facility independently. Level 5 (0x1 + 0x4), for example, opens the messages file and turns
// on iSCSI logging, but leaves the cna event log and the core debug messages alone.
void set_up_trace(std::int32_t traceLevel, bool refreshing) {
  if (traceLevel == 0) {
    SetCoreEnableDebugMessage(0);
    CoreSetQuietMode(1);
    SetDisplayMode(1);
    return;
  }
  // Kept because ZUAPI_RefreshData() hands this value back to ZUAPI_Initialize().
  gTraceLevel = traceLevel;
  // Skipped on a refresh: renaming again would push the log of the running session aside and start
  // a new one in the middle of it.
  if ((traceLevel & 0x1) != 0 && !refreshing) {
    InitializeLogMessageFile();
    RenameLogFile(messagesfile, oldmessagesfile);
    OpenCoreMessagesFile();
  }
  if ((traceLevel & 0x2) != 0 && !refreshing) {
    CNA_STATUS status = cnaSetEventLogFile(messagesfile);
    UAPI_DEBUG("cnaSetEventLogFile() call returned %u", status);
    cnaSetEventLogFilter(0);
  }
  if ((traceLevel & 0x4) != 0) iSCSIEnableLogging();
  if ((traceLevel & 0x8) != 0) {
    SetLogFileName(messagesfile);
    TCLIInitializeLogFile("a+");
    SetCoreEnableDebugMessage(1);
  }
}

void set_installation_directory(const char* given) {
  // The field holds 255 characters and the slash the library's own
  // directory gets; a longer given one is not cut into another path.
  if (given != nullptr && strnlen(given, sizeof gpInstallationPath) < sizeof gpInstallationPath) {
    TCLISetInstallationDir(given, static_cast<int>(std::strlen(given)));
    std::memset(gpInstallationPath, 0, sizeof gpInstallationPath);
    std::memcpy(gpInstallationPath, given, std::strlen(given));
  } else {
    if (given != nullptr)
      UAPI_ERROR("The installation directory given is longer than %zu characters; the library's own is used",
                 sizeof gpInstallationPath - 1);
    // Has to come before the next line, which measures and passes on gpInstallationPath.
    GetInstallationPath();
    TCLISetInstallationDir(gpInstallationPath, static_cast<int>(std::strlen(gpInstallationPath)));
  }
  TCLISetReferenceFile();
}

// Walks adapters, ports and protocols, treating a missing list at any level as empty, and reads
// FCInfo only after the type check. The visitor gets a reference to the record inside the list,
// not a copy, so its address can serve as identity. It cannot stop the walk early; visitors that
// want the first hit must remember it themselves.
template <typename Visit>
void for_each_fc_record(ZUAPI_AdapterEntryList* list, Visit visit) {
  for (ZUAPI_AdapterEntry* a = list != nullptr ? list->Head : nullptr; a != nullptr; a = a->Next)
    for (ZUAPI_PhyPortEntry* p = a->PhyPortList != nullptr ? a->PhyPortList->Head : nullptr; p != nullptr;
         p = p->Next)
      for (ZUAPI_ProtocolEntry* e = p->ProtocolList != nullptr ? p->ProtocolList->Head : nullptr; e != nullptr;
           e = e->Next)
        if (e->ProtocolType == ZUAPI_PROTOCOL_FC || e->ProtocolType == ZUAPI_PROTOCOL_FCOE)
          visit(e->Info.FCInfo.SDMDevice);
}

template <std::size_t N>
bool same_text(const char (&a)[N], const char (&b)[N]) {
  const std::size_t n = strnlen(a, N);
  return n != 0 && n == strnlen(b, N) && std::memcmp(a, b, n) == 0;
}

// The three builders fill one shared list in turn. The caller owns the result and must release it
// with core_FreeAdapterList(); null means that the list itself could not be created.
ZUAPI_AdapterEntryList* build_inventory() {
  ZUAPI_AdapterEntryList* list = core_CreateAdapterEntryList();
  if (list == nullptr) return nullptr;
  BuildAdapterInfoForNIC(list);
  BuildAdapterInfoForFC(list);
  BuildAdapterInfoForISCSI(list);
  return list;
}

}  // namespace

extern "C" {

// Both lists are owned here. Freeing or swapping one invalidates every entry pointer a caller took
// from it earlier.
ZUAPI_AdapterEntryList* gpAdapterList = nullptr;
ZUAPI_AdapterEntryList* gpBackupAdapterList = nullptr;
// Raised by ZUAPI_RefreshData() for the whole teardown and rebuild; ZUAPI_Initialize() reads it to
// skip one-time setup and ZUAPI_DidConfigChange() to hold back its polling.
std::atomic<std::uint32_t> guInRefreshData{0};
std::atomic<std::uint32_t> guConfigChanged{0};
std::atomic<std::uint32_t> gFlashUpdateInProgress{0};
char gpInstallationPath[256] = "";
int gZUAPIMutexID = 0;

// Creates the mutex on first use and caches its id. Zero stands for "not made yet", so a creation
// that yields 0 is tried again on the next call.
int getZUAPIMutexID(void) {
  if (gZUAPIMutexID == 0)
    gZUAPIMutexID = zuapi_CreateAccessMutex(gsZUAPIMutexKey, static_cast<int>(std::strlen(gsZUAPIMutexKey)));
  return gZUAPIMutexID;
}

// Stops at the first layer that reports a mismatch and returns that layer's code, which
// ZUAPI_Initialize() passes on to its own caller.
int CheckStructureSizes(void) {
  int rc = CheckFCStructureSizes();
  if (rc != 0) {
    UAPI_ERROR("CheckStructureSizes(): CheckFCStructureSizes() failed");
    return rc;
  }
  rc = CheckiSCSIStructureSizes();
  if (rc != 0) {
    UAPI_ERROR("CheckStructureSizes(): CheckiSCSIStructureSizes() failed");
    return rc;
  }
  rc = CheckNICStructureSizes();
  if (rc != 0) {
    UAPI_ERROR("CheckStructureSizes(): CheckNICStructureSizes() failed");
    return rc;
  }
  return 0;
}

int ZUAPI_Initialize(std::int32_t traceLevel, const char* installationDir) {
  ProfilerEnterFunction("ZUAPI_Initialize");
  AccessHold hold;
  const bool refreshing = guInRefreshData.load() != 0;
  // One-time setup: on a refresh the alarm callback table must keep its contents, since clearing
  // it would drop what was registered after the first start.
  if (!refreshing) {
    std::memset(gAlarmCallbacks, 0, sizeof gAlarmCallbacks);
    cnaSetCacheDataMode(1);
    make_work_directory();
  }
  ProfilerEnterFunction("cnaLoadLibrary()");
  cnaLoadLibrary();
  ProfilerExitFunction("cnaLoadLibrary()");
  set_up_trace(traceLevel, refreshing);

  UAPI_DEBUG("Before checkAndInstallHBAConfFile()");
  checkAndInstallHBAConfFile();
  UAPI_DEBUG("After checkAndInstallHBAConfFile()");
  OSSInitialize(0, nullptr);
  set_installation_directory(installationDir);

  int rc = CheckStructureSizes();
  // This exit comes before the old list is freed and before any device is scanned, so
  // gpAdapterList is left as it was on entry.
  if (rc != 0) {
    UAPI_ERROR("ZUAPI_Initialize(): CheckStructureSizes() failed");
    ProfilerExitFunction("ZUAPI_Initialize");
    return rc;
  }

  UAPI_DEBUG("Before core_FreeAdapterList() call");
  // The pointer is cleared straight after the free, so nothing can reach the released entries
  // while the devices are scanned again.
  core_FreeAdapterList(gpAdapterList);
  gpAdapterList = nullptr;
  UAPI_DEBUG("After core_FreeAdapterList() call");
  UAPI_DEBUG("Before cnaRefreshCacheData()");
  // The cached data and the device list are renewed before build_inventory() runs, so that the
  // builders work from the present state.
  cnaRefreshCacheData();
  UAPI_DEBUG("After cnaRefreshCacheData()");
  UAPI_DEBUG("Before TCLIReinitializeDevices()");
  TCLIReinitializeDevices();
  UAPI_DEBUG("After TCLIReinitializeDevices()");
  UAPI_DEBUG("Before HBA_LoadLibrary()");
  HBA_LoadLibrary();
  UAPI_DEBUG("After HBA_LoadLibrary()");
  CoreHandlePortStateChange();
  OSSInitCriticalSection();

  UAPI_DEBUG("Before core_CreateAdapterEntryList() call");
  gpAdapterList = build_inventory();
  UAPI_DEBUG("After core_CreateAdapterEntryList() call");
  NIC_CorePollForAEN();
  // Cleared after the poll above, so a change flagged up to this point, which the list just built
  // is taken to cover, is not reported to the host as new.
  guConfigChanged = 0;
  DumpAdapterList(gpAdapterList);
  ProfilerExitFunction("ZUAPI_Initialize");
  return 0;
}

int ZUAPI_Uninitialize(void) {
  ProfilerEnterFunction("ZUAPI_Uninitialize");
  AccessHold hold;
  ISCSI_Cleanup();
  ProfilerEnterFunction("OSSDeleteCriticalSection()");
  OSSDeleteCriticalSection();
  ProfilerExitFunction("OSSDeleteCriticalSection()");
  UAPI_DEBUG("Before RemoveAllDevicesFromDeviceList() call");
  RemoveAllDevicesFromDeviceList();
  FreeMyDeviceList(0);
  UAPI_DEBUG("After RemoveAllDevicesFromDeviceList() call");
  UAPI_DEBUG("Before cnaFreeLibrary() call");
  // The cache is dropped while the cna library is still loaded; cnaFreeLibrary() has to come last
  // of the two.
  cnaDeleteCacheData();
  cnaFreeLibrary();
  UAPI_DEBUG("After cnaFreeLibrary() call");
  UAPI_DEBUG("Before core_FreeAdapterList() call");
  core_FreeAdapterList(gpAdapterList);
  gpAdapterList = nullptr;
  UAPI_DEBUG("After core_FreeAdapterList() call");
  ProfilerExitFunction("ZUAPI_Uninitialize");
  return 0;
}

int ZUAPI_RefreshData(void) {
  ProfilerEnterFunction("ZUAPI_RefreshData");
  {
    // Held across both calls below, which lock again on the same thread and rely on the mutex
    // being recursive. No other holder can get in between the teardown and the rebuild.
    AccessHold hold;
    guInRefreshData = 1;
    ZUAPI_Uninitialize();
    // The stored directory goes back in as it stands; a copy, since the
    // call rewrites the field it would read from.
    char directory[sizeof gpInstallationPath];
    std::memcpy(directory, gpInstallationPath, sizeof directory);
    ZUAPI_Initialize(gTraceLevel, directory[0] != '\0' ? directory : nullptr);
    // ZUAPI_Initialize() clears this only when it runs to its end; the store here covers its early
    // return as well.
    guConfigChanged = 0;
    // Lowered last, so ZUAPI_DidConfigChange() answers 0 without polling until the rebuild is
    // over.
    guInRefreshData = 0;
  }
  ProfilerExitFunction("ZUAPI_RefreshData");
  return 0;
}

// Answers 0 without touching the adapters during a refresh or a flash update. Otherwise the polls
// run first and the flag is read after them. Reading does not clear it: the answer stays non-zero
// until ZUAPI_ResetConfigChange(), or a new start or refresh, sets it back.
int ZUAPI_DidConfigChange(void) {
  if (guInRefreshData.load() != 0 || gFlashUpdateInProgress.load() != 0) return 0;
  FC_CorePollForAEN();
  iSCSI_CorePollForAEN();
  NIC_CorePollForAEN();
  return static_cast<int>(guConfigChanged.load());
}

int ZUAPI_ResetConfigChange(void) {
  guConfigChanged = 0;
  return 0;
}

// Renews the device data and builds a second inventory while gpAdapterList stays in place for the
// host. If the list cannot be created the backup stays null, and a following swap then changes
// nothing.
int ZUAPI_UpdateBackupAdapterList(void) {
  ProfilerEnterFunction("ZUAPI_UpdateBackupAdapterList");
  {
    AccessHold hold;
    core_FreeAdapterList(gpBackupAdapterList);
    gpBackupAdapterList = nullptr;
    cnaRefreshCacheData();
    TCLIReinitializeDevices();
    CoreHandlePortStateChange();
    gpBackupAdapterList = build_inventory();
    DumpAdapterList(gpBackupAdapterList);
  }
  ProfilerExitFunction("ZUAPI_UpdateBackupAdapterList");
  return 0;
}

int ZUAPI_SwapBackupToMainAdapterList(void) {
  // Without a backup there is nothing newer: the host keeps the inventory it
  // has rather than losing every adapter.
  if (gpBackupAdapterList == nullptr) return 0;
  core_FreeAdapterList(gpAdapterList);
  gpAdapterList = gpBackupAdapterList;
  // Ownership has moved to gpAdapterList; leaving the old pointer here would make the next backup
  // update free the list in use.
  gpBackupAdapterList = nullptr;
  return 0;
}

std::uint32_t ZUAPI_GetAdapterCount(void) {
  ProfilerEnterFunction("ZUAPI_GetAdapterCount");
  std::uint32_t count = gpAdapterList != nullptr ? static_cast<std::uint32_t>(gpAdapterList->Count) : 0;
  ProfilerExitFunction("ZUAPI_GetAdapterCount");
  return count;
}

// Hands out the live list, not a copy. The caller must not free it, nor keep entries across a
// refresh, swap or uninitialize.
ZUAPI_AdapterEntryList* ZUAPI_GetAdapterList(void) {
  ProfilerEnterFunction("ZUAPI_GetAdapterList");
  ZUAPI_AdapterEntryList* list = gpAdapterList;
  ProfilerExitFunction("ZUAPI_GetAdapterList");
  return list;
}

// Tries identity first: a pointer already in either list comes back as it is. Otherwise the record
// is taken as a copy and its fields are matched in the main list only.
ZUAPI_AdapterEntry* FindInventoryAdapterEntry(const ZUAPI_AdapterEntry* record) {
  if (record == nullptr) return nullptr;
  for (ZUAPI_AdapterEntryList* list : {gpAdapterList, gpBackupAdapterList})
    for (ZUAPI_AdapterEntry* a = list != nullptr ? list->Head : nullptr; a != nullptr; a = a->Next)
      if (a == record) return a;
  ZUAPI_AdapterEntry* named = nullptr;
  for (ZUAPI_AdapterEntry* a = gpAdapterList != nullptr ? gpAdapterList->Head : nullptr; a != nullptr; a = a->Next) {
    if (same_text(a->SerialNumber, record->SerialNumber)) return a;
    // A name match is only remembered, since a later adapter may still match by serial number,
    // which wins. If entry 1 shares the interface name and entry 3 the serial number, entry 3 is
    // returned.
    if (named == nullptr && same_text(a->NparInfo.IfName, record->NparInfo.IfName)) named = a;
  }
  return named;
}

// Works like FindInventoryAdapterEntry(): by address in both lists, then by content in the main
// one. The content match needs both 8-byte names, node and port, to be equal, because ports of one
// adapter may share a node name.
ZUAPI_SDMDevice* FindInventoryFCRecord(const ZUAPI_SDMDevice* record) {
  if (record == nullptr) return nullptr;
  ZUAPI_SDMDevice* found = nullptr;
  for (ZUAPI_AdapterEntryList* list : {gpAdapterList, gpBackupAdapterList})
    for_each_fc_record(list, [&](ZUAPI_SDMDevice& d) {
      if (&d == record) found = &d;
    });
  if (found != nullptr) return found;
  for_each_fc_record(gpAdapterList, [&](ZUAPI_SDMDevice& d) {
    // The walk goes on after a hit, so the null test keeps the first match from being overwritten.
    if (found == nullptr && std::memcmp(d.DeviceNodeProperty.WWN, record->DeviceNodeProperty.WWN, 8) == 0 &&
        std::memcmp(d.DevicePortProperty.WWN, record->DevicePortProperty.WWN, 8) == 0)
      found = &d;
  });
  return found;
}

void DumpAdapterList(const ZUAPI_AdapterEntryList* list) {
  if (list == nullptr) return;
  // Fields another builder filled may lack their terminating zero.
  constexpr int kField = 32;
  for (const ZUAPI_AdapterEntry* a = list->Head; a != nullptr; a = a->Next) {
    UAPI_DEBUG("Begin Adapter = %.*s", kField, a->SerialNumber);
    UAPI_DEBUG("FlashBIOSVersion = %.*s", kField, a->FlashBIOSVersion);
    UAPI_DEBUG("FCodeVersion = %.*s", kField, a->FCodeVersion);
    UAPI_DEBUG("EFIVersion = %.*s", kField, a->EFIVersion);
    UAPI_DEBUG("FlashFirmwareVersion = %.*s", kField, a->FlashFirmwareVersion);
    UAPI_DEBUG("FlashMultiBootVersion = %.*s, pAdapterEntry = %lu", kField, a->FlashMultiBootVersion,
               static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(a)));
    const ZUAPI_PhyPortEntry* port = a->PhyPortList != nullptr ? a->PhyPortList->Head : nullptr;
    for (; port != nullptr; port = port->Next) {
      UAPI_DEBUG("Begin PhysicalPort Entry = %d", port->PortNumber);
      const ZUAPI_ProtocolEntry* e = port->ProtocolList != nullptr ? port->ProtocolList->Head : nullptr;
      for (; e != nullptr; e = e->Next) {
        // The type decides which member of Info may be read; entries of other types are passed
        // over without output.
        switch (e->ProtocolType) {
          case ZUAPI_PROTOCOL_FC:
          case ZUAPI_PROTOCOL_FCOE: {
            const std::uint8_t* p = e->Info.FCInfo.WWPN;
            const std::uint8_t* n = e->Info.FCInfo.WWNN;
            UAPI_DEBUG("FC Protocol Entry Type WWPN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X, "
                       "WWNN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                       p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
            break;
          }
          case ZUAPI_PROTOCOL_NIC:
            UAPI_DEBUG("NIC Protocol Entry Type = %.*s", 64, e->Info.NICInfo.PortProperties.IfName);
            break;
          case ZUAPI_PROTOCOL_ISCSI:
            UAPI_DEBUG("iSCSI Protocol Entry Type = %.*s", kField, e->Info.iSCSIInfo.MACAddress);
            break;
          default:
            break;
        }
      }
      UAPI_DEBUG("End PhysicalPort Entry = %d", port->PortNumber);
    }
    UAPI_DEBUG("End Adapter = %.*s", kField, a->SerialNumber);
  }
}

}  // extern "C"
