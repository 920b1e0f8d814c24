// Opening and closing ports: the process's one-time start (OS check, access
// set, low-level library, device table), the road a port is reached by
// (library or driver node), the model refusals, the serial number and the
// device-database limits; the port count, the target rescan and the dump of
// a table entry to the trace.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zv/bytes.h"
#include "ildapi.h"
#include "zv/devnode.h"
#include "zv/export.h"
#include "zvutil.h"

// One flag guards the OS check and the next guards first_open. The third keeps the library's start
// status, which every later open consults, because the start is not tried again.
ZV_EXPORT std::int32_t g_bGlobalDeviceInit2 = 0;
ZV_EXPORT std::int32_t bGlobalDeviceInit = 0;
ZV_EXPORT SDMGT_STATUS g_RC_IFILDInit = 0;

namespace {

// Stands for a library road that was not taken. It is never returned from open_port as such: being
// a failure, it sends the open on to the driver node.
constexpr SDMGT_STATUS kLibraryOff = 0x20000200;
// The first two are bits of FeatureMask1, the third is a bit of FeatureMask2.
constexpr std::uint32_t kUseLibrary = 0x4;
constexpr std::uint32_t kLibraryFor4xxx = 0x20;
constexpr std::uint32_t kThirdGen2Chip = 0x1;

// Puts every entry into its unopened state, where -1 stands for a value not read yet. It wipes
// modes, library handles and names, so it must not run while a port is open.
void init_table() {
  for (SDMGT_DEVICE_ENTRY& e : globalDevice) {
    e.phys_path[0] = '\0';
    e.OSDeviceName[0] = '\0';
    e.aenThreadHandle = 0;
    e.aenMap = nullptr;
    e.aenShmId = 0;
    e.aenReadIndex = 0;
    e.aenGeneration = 0;
    e.aenValidTime.time = 0;
    e.aenValidTime.millitm = 0;
    e.aenCallback = nullptr;
    e.localInstanceID = -1;
    e.aenOutOfSync = 0;
    e.aenNoticeTime.time = 0;
    e.sleepReady = 0;
    e.DeviceInstance = -1;
    e.DriverVersion = -1;
    std::memset(e.mac_addr, 0, sizeof e.mac_addr);
    std::memset(e.model, 0, sizeof e.model);
    std::memset(e.SerialNum, 0, sizeof e.SerialNum);
    std::memset(e.SerialNumV2, 0, sizeof e.SerialNumV2);
    std::memset(e.fwVersionNum, 0, sizeof e.fwVersionNum);
    std::memset(e.PCI_ID, 0, sizeof e.PCI_ID);
    std::memset(e.DevicePath, 0, sizeof e.DevicePath);
    e.hbaModel = -1;
    e.iSNS_V2_Supported = -1;
    e.maxFlashDDBs = e.maxRamDDBs = e.maxCHAPEntries = -1;
    e.physicalPortNum = e.pciFunctionNum = -1;
    e.DeviceID = e.VendorID = e.SubVendorID = e.SubSystemID = -1;
    e.chipVersion = e.PhysPortCount = e.NumIscsiPciFuncs = e.maxReserved = -1;
    e.isHybridMode = 0;
    e.isDRVAPIMode = 0;
    // Not 0, because 0 is a valid library index: UtilGetISDMDeviceFromILDDevice would otherwise
    // match an unopened slot when asked for handle 0.
    e.ILDHandle = -1;
  }
}

// Runs once, on the first open, under the access mutex. A library that does not start is no error
// here: the status is kept and ports are opened by their driver nodes instead.
void first_open(std::int32_t trace) {
  ILD_INIT_PARAMS params{};
  // The feature bit has to be set before the first open. Set later, it finds g_RC_IFILDInit
  // already at kLibraryOff, and open_port still passes the library by.
  if ((g_ISDApiFeatures.FeatureMask1 & kUseLibrary) != 0) {
    g_RC_IFILDInit = IFILDInit(&params);
    if (g_RC_IFILDInit != SDMGT_NONE) {
      ISDM_TRACE(trace, 1024, "IFILDInit() returned failed status = 0x%x\n", g_RC_IFILDInit);
    } else {
      char version[50] = {};
      IFILDGetVersion(version, sizeof version);
      // Ends the text whatever the library wrote, so the trace cannot run past the array.
      version[sizeof version - 1] = '\0';
      ISDM_TRACE(trace, 1024, "DRVAPI Library Version=%s\n", version);
    }
  } else {
    g_RC_IFILDInit = kLibraryOff;
  }
  init_table();
  bGlobalDeviceInit = 1;
}

// Closes a port by the road it was opened on. A library failure is reported as SDMGT_UNKNOWN, a
// failed close of the node as its errno value.
SDMGT_STATUS close_entry(SDMGT_HANDLE device) {
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  ISDM_TRACE(dev, 4, "Enter: SDCloseDeviceiSCSI\n");
  SDMGT_STATUS rc = SDMGT_NONE;
  if (e.isDRVAPIMode != 0) {
    const SDMGT_STATUS st = IFILDCloseDeviceiSCSI(static_cast<std::uint32_t>(e.ILDHandle));
    if (st != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "Error: SDCloseDeviceiSCSI.ILDCloseDeviceiSCSI(), err = 0x%x\n", st);
      rc = SDMGT_UNKNOWN;
    }
  } else if (e.handle > 0) {
    // An entry never opened, or closed already, holds 0: closing that would
    // close the process's standard input.
    if (zv::dev_close(e.handle) != 0) {
      // Saved before the trace call, which could change errno.
      const int err = errno;
      ISDM_TRACE(dev, 0x50, "Error: SDCloseDeviceiSCSI, errno = %d\n", err);
      rc = static_cast<SDMGT_STATUS>(err);
    }
    // g_fd holds the descriptor a second time. It is cleared only if it is the one just closed.
    if (e.handle == g_fd[device]) g_fd[device] = 0;
  }
  // Cleared after a failed close too, so a second call does not close a descriptor number the
  // process may have reused.
  e.handle = 0;
  ISDM_TRACE(dev, 4, "Exit: SDCloseDeviceiSCSI\n");
  return rc;
}

struct Limits {
  std::int32_t model, flash, ram, chap;
};
// The columns are the model, flash entries, RAM entries and CHAP entries.
constexpr Limits kLimits[] = {{isdm::kModel4010, 64, 512, 128},
                              {isdm::kModel4022, 64, 256, 128},
                              {isdm::kModel4032, 64, 256, 128}};

// A model outside the table keeps 512 for all three limits. A 4010 gets 64, 512 and 128.
void set_limits(SDMGT_DEVICE_ENTRY& e) {
  e.maxFlashDDBs = e.maxRamDDBs = e.maxCHAPEntries = 512;
  for (const Limits& l : kLimits) {
    if (l.model == e.hbaModel) {
      e.maxFlashDDBs = l.flash;
      e.maxRamDDBs = l.ram;
      e.maxCHAPEntries = l.chap;
    }
  }
}

// The library road; its status, and 0 with *out the port's index.
SDMGT_STATUS library_open(std::int32_t trace, std::uint32_t instance, SDMGT_HANDLE* out, bool* refused) {
  *out = 0;
  ILD_DEVICE_INFO info{};
  SDMGT_STATUS rc = IFILDOpenDeviceiSCSI(instance, out, &info);
  if (rc != SDMGT_NONE) return rc;
  // The library's index addresses the device table: one past it is a failed open.
  if (*out >= static_cast<SDMGT_HANDLE>(isdm::kDeviceCount)) {
    *out = 0;
    return SDMGT_INVALID_HANDLE;
  }
  // Kept apart because *out is zeroed when the port is refused, while the entry is still needed.
  const SDMGT_HANDLE index = *out;
  SDMGT_DEVICE_ENTRY& e = globalDevice[index];
  e.isDRVAPIMode = 1;
  e.ILDHandle = static_cast<std::int32_t>(index);
  e.drvr_inst = info.DriverInstance;
  e.stale = info.Stale;
  e.DriverVersion = static_cast<std::int32_t>(info.DriverVersion);
  std::int32_t model = e.hbaModel;
  const SDMGT_STATUS model_rc = zvutil_GetHbaModel(index, &model);
  e.hbaModel = model;
  // The bytes are added in a wider type and cannot wrap, so a sum of 0 means that every byte of
  // the MAC address is 0.
  unsigned sum = 0;
  for (std::uint8_t b : info.MacAddress) sum += b;
  // *refused sets this case apart from a failed library open: open_port returns at once on it,
  // whereas another failure falls through to the driver node.
  if (model_rc != SDMGT_NONE || sum == 0) {
    std::memset(e.mac_addr, 0, sizeof e.mac_addr);
    *out = 0;
    ISDM_TRACE(trace, 0x50, "SDOpenDeviceiSCSI Exit - Failed DRVAPI Device Discovery Model_RC=0x%x, testMAC=0x%x,\n",
               model_rc, sum);
    *refused = true;
    // A model that could not be read is no refused model: the caller is
    // told the port is there but unread.
    return model_rc != SDMGT_NONE ? model_rc : SDMGT_UNSUPPORTED_VERSION;
  }
  // The library need not end its texts within their fields; the table's do.
  zv::copy_field(e.model, sizeof e.model, info.Model, sizeof info.Model);
  std::memcpy(e.mac_addr, info.MacAddress, sizeof e.mac_addr);
  zv::copy_field(e.SerialNum, sizeof e.SerialNum, info.SerialNumber, sizeof info.SerialNumber);
  // An empty name from the library leaves the name already in the table.
  if (info.OSDeviceName[0] != '\0') zv::copy_field(e.OSDeviceName, sizeof e.OSDeviceName, info.OSDeviceName, sizeof info.OSDeviceName);
  std::memcpy(e.phys_path, info.PhysicalPath, sizeof e.phys_path);
  // The library's texts need not end inside their fields.
  e.model[sizeof e.model - 1] = '\0';
  e.OSDeviceName[sizeof e.OSDeviceName - 1] = '\0';
  e.phys_path[sizeof e.phys_path - 1] = '\0';
  return SDMGT_NONE;
}

// Opens one port, with the access mutex held by the caller. The library is tried first when it is
// enabled and started, then the driver node. Both roads meet again at the model refusals, after
// which the serial number and limits are filled in. Past the null test, the refusals below reset
// *out to 0, because the caller gets no handle to close.
SDMGT_STATUS open_port(std::int32_t trace, std::uint32_t instance, SDMGT_HANDLE* out) {
  // Comes before the null test, so even a call refused for a null handle pointer starts the
  // library and sets up the table.
  if (bGlobalDeviceInit == 0) first_open(trace);
  if (out == nullptr) {
    ISDM_TRACE(trace, 0x50, "SDOpenDeviceiSCSI Exit - Null Device Handle \n");
    return SDMGT_INVALID_PARAMETER;
  }
  SDMGT_STATUS rc;
  if (g_RC_IFILDInit == SDMGT_NONE && (g_ISDApiFeatures.FeatureMask1 & kUseLibrary) != 0) {
    bool refused = false;
    rc = library_open(trace, instance, out, &refused);
    if (refused) return rc;
  } else {
    ISDM_TRACE(trace, 1024,
               "SDOpenDeviceiSCSI()-DRVAPI Mode Disabled: RC_ILDInit=0x%x, ISDApiFeatures.bitmask1=0x%x, \n",
               g_RC_IFILDInit, g_ISDApiFeatures.FeatureMask1);
    rc = kLibraryOff;
  }
  if (rc != SDMGT_NONE) {
    rc = OSD_OpenDevice(instance, out);
    ISDM_TRACE(trace, 1024, "SDOpenDeviceiSCSI - OSD_OpenDevice: 0x%x %s\n", rc, SDGetErrorStringiSCSI(rc));
    // A port whose node opened but whose model is not known is refused as
    // an unknown model, not reported as a bad handle.
    const bool node_open = isdm::device_index_ok(instance) && globalDevice[instance].handle > 0;
    if (rc == SDMGT_NONE || (rc == SDMGT_INVALID_HANDLE && node_open)) {
      std::int32_t model = 0;
      // The model is read into a local and stored only when the read succeeds, so a failed read
      // leaves the table's value alone.
      const SDMGT_STATUS model_rc = zvutil_GetHbaModel(*out, &model);
      if (model_rc != SDMGT_NONE) {
        std::memset(globalDevice[*out].mac_addr, 0, 6);
        // As a refused model below: the caller gets no handle to close it by.
        close_entry(*out);
        *out = 0;
        // An unknown model answers as refused; a chip read that failed says
        // so, for the port is there.
        return model_rc;
      }
      globalDevice[*out].hbaModel = model;
      // Turns the accepted SDMGT_INVALID_HANDLE of an open node into success, now that its model
      // is known.
      rc = SDMGT_NONE;
    }
  }
  if (rc != SDMGT_NONE) return rc;

  // From here on both roads look alike: *out is a table index and the entry holds its model.
  const SDMGT_HANDLE index = *out;
  SDMGT_DEVICE_ENTRY& e = globalDevice[index];
  std::int32_t is4xxx = 0;
  zvutil_IsZV4xxxCard(&index, &is4xxx);
  // Each of these refuses the port. An 8442 needs its bit in FeatureMask2. A 4xxx card opened
  // through the library needs 0x20 in FeatureMask1, but one opened through its node does not. A
  // card outside the 4xxx family must have a model number above 0x8241.
  const bool cedar = e.hbaModel == isdm::kModel8442 && (g_ISDApiFeatures.FeatureMask2 & kThirdGen2Chip) == 0;
  const bool older_by_library =
      is4xxx != 0 && e.isDRVAPIMode != 0 && (g_ISDApiFeatures.FeatureMask1 & kLibraryFor4xxx) == 0;
  const bool too_low = is4xxx == 0 && e.hbaModel <= 0x8241;
  ISDM_TRACE(trace, 1024,
             "SDOpenDeviceiSCSI - is4xxxModel=%d, isDisabledCedar=%d, isDisabled4xxxDRVAPI=%d, "
             "isNonValidLowerModelNum=%d\n",
             static_cast<int>(is4xxx), cedar, older_by_library, too_low);
  if (e.hbaModel == 0 || cedar || older_by_library || too_low) {
    ISDM_TRACE(trace, 0x50,
               "SDOpenDeviceiSCSI - ****SDOpenDeviceiSCSI()-Either bad model or Feature set to Disable HBA "
               "Model=0x%x, instance=%d\n",
               static_cast<unsigned>(e.hbaModel), static_cast<int>(instance));
    std::memset(e.mac_addr, 0, sizeof e.mac_addr);
    if ((index <= 32 && e.handle != 0) || e.isDRVAPIMode != 0) close_entry(index);
    *out = 0;
    return SDMGT_UNSUPPORTED_VERSION;
  }

  std::int32_t acb = 0;
  rc = SDGetACBNotSupported(index, &acb);
  if (rc != SDMGT_NONE) {
    // Not known to serve address blocks or not: the port is not opened,
    // and its caller gets no handle to close it by.
    ISDM_TRACE(trace, 0x50, "SDOpenDeviceiSCSI - ACB support not read, rc = 0x%x\n", rc);
    close_entry(index);
    *out = 0;
    return rc;
  }
  e.acbNotSupported = acb;
  ISDM_TRACE(trace, 1024, "SDOpenDeviceiSCSI - isACBNotSupported=%d\n", static_cast<int>(acb));

  // Filled only while empty, so a port opened again keeps the serial number it has. When flash
  // gives none, the shorter serial number in the entry stands in.
  if (e.SerialNumV2[0] == '\0') {
    if (SDGetFlashSerialNum_V2(index, sizeof e.SerialNumV2, e.SerialNumV2) != SDMGT_NONE && e.SerialNum[0] != '\0') {
      // The failed read may have left something in the field. Clearing it also terminates the
      // copy, which is at most 15 characters long.
      std::memset(e.SerialNumV2, 0, sizeof e.SerialNumV2);
      std::memcpy(e.SerialNumV2, e.SerialNum, strnlen(e.SerialNum, 15));
    }
  }
  // Done last because the limits depend on the model, which is settled only after the refusals.
  set_limits(e);
  ISDM_TRACE(trace, 1024, "SDOpenDeviceiSCSI - instance=%d, Handle=%d, MaxFlashDDB=%d, MaxRamDDBs=%d, MaxCHAPEntries=%d\n",
             static_cast<int>(instance), static_cast<int>(index), static_cast<int>(e.maxFlashDDBs),
             static_cast<int>(e.maxRamDDBs), static_cast<int>(e.maxCHAPEntries));
  if (rc == SDMGT_NONE) {
    // The precisions in the format bound each text, so the trace does not rely on a terminator
    // within a field.
    ISDM_TRACE(trace, 1024,
               "SDOpenDeviceiSCSI - OSDeviceName=%.32s, MAC=%.2x:%.2x:%.2x:%.2x:%.2x:%.2x, SerialNum=%.16s, "
               "model=%.32s, hbaModel=0x%x, DriverVersion=%d, path=%.256s, handle=%d, drvr_inst=%d, "
               "limits=%d/%d/%d\n",
               e.OSDeviceName, e.mac_addr[0], e.mac_addr[1], e.mac_addr[2], e.mac_addr[3], e.mac_addr[4],
               e.mac_addr[5], e.SerialNum, e.model, static_cast<unsigned>(e.hbaModel),
               static_cast<int>(e.DriverVersion), e.phys_path, static_cast<int>(e.handle), e.drvr_inst,
               static_cast<int>(e.maxFlashDDBs), static_cast<int>(e.maxRamDDBs), static_cast<int>(e.maxCHAPEntries));
    hbaPortToLog(trace, index);
  }
  return rc;
}

}  // namespace

// Makes the process ready, takes the access mutex and runs open_port under it. The mutex is
// created by the first call, and -1 means there is none yet, so a failed creation is tried again
// by the next call.
ZV_API SDMGT_STATUS SDOpenDeviceiSCSI(std::uint32_t instance, SDMGT_HANDLE* out) {
  if (g_AccessMutexHandle == -1) {
    g_AccessMutexHandle = CreateiSDMAccessMutex(g_AccessMutexKey);
    if (g_AccessMutexHandle == -1) return SDMGT_CANNOT_RESERVE_MUTEX;
  }
  const std::int32_t trace = SDGetTraceDevice();
  ISDM_TRACE(trace, 1024, "SDOpenDeviceiSCSI - Entered\n");
  if (g_bGlobalDeviceInit2 == 0) {
    OSD_InitialOSCheck("zva4xxx");
    g_bGlobalDeviceInit2 = 1;
  }
  // A lock not obtained within the timeout returns before *out or the table is touched.
  if (LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) != SDMGT_NONE) return SDMGT_CANNOT_RESERVE_MUTEX;
  SDMGT_STATUS rc;
  // An exception must not skip the unlock below, which would leave the mutex held, nor leave the
  // exported function.
  try {
    rc = open_port(trace, instance, out);
  } catch (...) {
    rc = SDMGT_UNKNOWN;
  }
  UnlockiSDMAccessMutex(g_AccessMutexHandle);
  ISDM_TRACE(trace, 1024, " Exit SDOpenDeviceiSCSI(),  dwInstance=%d\n", static_cast<int>(instance));
  return rc;
}

ZV_API SDMGT_STATUS SDCloseDeviceiSCSI(SDMGT_HANDLE device) {
  return isdm::api_call("SDCloseDeviceiSCSI", device, [&] { return close_entry(device); });
}

ZV_API SDMGT_STATUS SDGetHBACount(SDMGT_HANDLE device, std::int32_t* count) {
  return isdm::api_call("SDGetHBACount", device, [&]() -> SDMGT_STATUS {
    if (count == nullptr) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 512, "SDGetHBACount: Null parameter\n");
      return SDMGT_INVALID_PARAMETER;
    }
    return OSD_GetHBACount(device, count);
  });
}

ZV_API SDMGT_STATUS OSD_SDScanForNewTgts(void) { return SDMGT_API_UNSUPORTED_ON_OS; }

ZV_API SDMGT_STATUS SDScanForNewTgts(void) { return OSD_SDScanForNewTgts(); }

// Not a pure dump: it also rebuilds the entry's DevicePath from its OSDeviceName. The result is 0
// in every case, a bad index included, and says nothing about the port.
ZV_API std::int32_t hbaPortToLog(std::int32_t trace, SDMGT_HANDLE device) {
  if (!isdm::device_index_ok(device)) return 0;
  SDMGT_DEVICE_ENTRY& e = globalDevice[device];
// These macros print the field's name as the label. LINE_S takes the field's size as its
// precision, so it works only on arrays and does not read past one without a terminator.
#define LINE_D(f) ISDM_TRACE(trace, 1024, "globalDevice[]." #f "=%d    \n", static_cast<int>(e.f))
#define LINE_X(f) ISDM_TRACE(trace, 1024, "globalDevice[]." #f "=0x%x    \n", static_cast<unsigned>(e.f))
#define LINE_S(f) ISDM_TRACE(trace, 1024, "globalDevice[]." #f "=%.*s    \n", static_cast<int>(sizeof e.f), e.f)
  ISDM_TRACE(trace, 1024, "globalDevice[].phys_path[MAX_PATH]=%.256s    \n", e.phys_path);
  LINE_D(handle);
  LINE_S(OSDeviceName);
  char host[30] = {};
  // One byte longer than the field, so the copy is terminated even when the field is full.
  char name[sizeof e.OSDeviceName + 1] = {};
  std::memcpy(name, e.OSDeviceName, sizeof e.OSDeviceName);
  zvutil_ExtractHostDevice(name, sizeof host, host);
  host[sizeof host - 1] = '\0';
  // Zeroed first, so the copy of at most 29 characters is followed by a terminator and nothing of
  // a longer old path remains.
  std::memset(e.DevicePath, 0, sizeof e.DevicePath);
  std::memcpy(e.DevicePath, host, strnlen(host, 29));
  ISDM_TRACE(trace, 1024, "ExtractHostDevice=%s\n", host);
  LINE_S(DevicePath);
  LINE_D(DriverVersion);
  LINE_D(DeviceInstance);
  LINE_S(model);
  LINE_S(OEMModelStr);
  LINE_S(SerialNum);
  LINE_S(SerialNumV2);
  ISDM_TRACE(trace, 1024, "globalDevice[].mac_addr[]=%.2x:%.2x:%.2x:%.2x:%.2x:%.2x    \n", e.mac_addr[0],
             e.mac_addr[1], e.mac_addr[2], e.mac_addr[3], e.mac_addr[4], e.mac_addr[5]);
  LINE_D(drvr_inst);
  LINE_D(stale);
  LINE_X(hbaModel);
  LINE_D(acbNotSupported);
  LINE_D(iSNS_V2_Supported);
  LINE_D(hbaCount);
  LINE_D(maxFlashDDBs);
  LINE_D(maxRamDDBs);
  LINE_D(maxCHAPEntries);
  LINE_D(physicalPortNum);
  LINE_D(pciFunctionNum);
  LINE_X(DeviceID);
  LINE_X(VendorID);
  LINE_X(SubVendorID);
  LINE_X(SubSystemID);
  LINE_D(chipVersion);
  LINE_D(PhysPortCount);
  LINE_D(NumIscsiPciFuncs);
  LINE_D(maxReserved);
  LINE_D(isHybridMode);
  LINE_D(isDRVAPIMode);
  LINE_D(ILDHandle);
#undef LINE_D
#undef LINE_X
#undef LINE_S
  return 0;
}
