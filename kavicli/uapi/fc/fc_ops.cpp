// The Fibre Channel layer's file, parameter, dump, statistics, version,
// beacon, QoS and boot operations. A host names a port by its inventory copy;
// the layer finds the engine's device with the same node and port WWN and
// calls one engine routine (through the replaceable engine-call table) or one
// device-management call on it.
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "core/frontend.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_ops.h"
#include "uapi/fc/fczvfu.h"
#include "uapi/fchelper.h"
#include "uapi/zuapi.h"
#include "zvfu_lib.h"

// Carries out the host's flash, parameter, statistics, version, beacon and QoS requests on the
// engine's ports and turns the results into the host's codes. Three helpers hold the common paths:
// first_match makes one engine call and takes its codes and log texts from a table, whole_list
// calls on each matching device, and two_step asks for a size before it allocates and reads. The
// other operations look the port up themselves, or pass a handle or record straight on. Shared
// state is the replaceable allocator, the global NVRAM flag set around one engine call, and the
// engine's diagnostics flag.
#define FCOPS_DEBUG(...) LogDebug("FCOps", __LINE__, __VA_ARGS__)
#define FCOPS_INFO(...) LogInfo("FCOps", __LINE__, __VA_ARGS__)
#define FCOPS_ERROR(...) LogError("FCOps", __LINE__, __VA_ARGS__)

// The host's records are the device-management library's, byte for byte.
static_assert(sizeof(ZUAPI_DEVICEPORTPROPERTY) == sizeof(DEVICEPORTPROPERTY));
// These records are cast or copied whole between the two sets of types, so a size change on either
// side has to stop the build. The check covers size only; the order of the fields must be kept in
// step by hand.
static_assert(sizeof(ZUAPI_SFP_DATA) == sizeof(SD_SFP_DATA));
static_assert(sizeof(ZUAPI_SDM_QOS_CONFIG) == sizeof(SDM_QOS_CONFIG));
static_assert(sizeof(ZUAPI_IMAGEVERSIONS) == sizeof(ZVFU_FW_IMAGE_VERSIONS));

namespace {

using zvengine::engine_calls;

// Beacon values as the engine takes and reports them. FC_GetOSBeaconDefine turns a host request
// into one of them and FC_GetAdapterBeaconStatus turns them back, so both must change together.
constexpr std::uint32_t kBeaconOn = 0x1ED0017;
constexpr std::uint32_t kBeaconNoChange = 0x1ED0000;
constexpr std::uint32_t kBeaconOff = 0x1ED00FF;
// Returned for null arguments as well as for an unknown port, so the host cannot tell the two
// apart by this code.
constexpr int kNoDevice = 2;
constexpr int kQosBufferSmall = 4;
constexpr int kOptionRomFailed = 6;
constexpr int kSuccessRebootRequired = 201;
constexpr std::uint32_t kSfpBytes = 512;
constexpr int kPreloadTextBytes = 64;

// Null selects the core allocator. The replacement is global to this layer and set_allocator
// changes it without a lock.
fc_ops::Allocator g_allocate = nullptr;

// Source of the buffers that two_step and FC_GetFwPreloadTablesVersion hand to the host, so a
// replacement allocator sees both uses.
void* allocate(std::uint32_t size) {
  // The core allocator takes an int: a larger size is no allocation.
  if (size > static_cast<std::uint32_t>(INT_MAX)) return nullptr;
  return g_allocate != nullptr ? g_allocate(static_cast<int>(size)) : CoreZMalloc(static_cast<int>(size));
}

// Both names must agree in all eight bytes. The node name alone would not do, since several ports
// can share one node name.
bool same_names(const SDMDevice* d, const ZUAPI_SDMDevice* copy) {
  return std::memcmp(d->DeviceNodeProperty.WWN, copy->DeviceNodeProperty.WWN, 8) == 0 &&
         std::memcmp(d->DevicePortProperty.WWN, copy->DevicePortProperty.WWN, 8) == 0;
}

bool have_list() {
  const SDMDeviceList* list = GetMyDeviceList();
  return list != nullptr;
}

// Reads the copy without a test, so it may be called only once the copy is known not to be null.
// Callers get there by calling it after a device has matched.
void log_names(const char* operation, const ZUAPI_SDMDevice* copy) {
  const std::uint8_t* n = copy->DeviceNodeProperty.WWN;
  const std::uint8_t* p = copy->DevicePortProperty.WWN;
  FCOPS_DEBUG("%s(): Node WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", operation, n[0], n[1], n[2], n[3], n[4],
              n[5], n[6], n[7]);
  FCOPS_DEBUG("%s(): Port WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", operation, p[0], p[1], p[2], p[3], p[4],
              p[5], p[6], p[7]);
}

// ---- pattern F: the first engine device with the copy's names ----

struct FirstMatchRow {
  // Name of the operation the host called, used for the profiler and at the start of the log
  // lines; the next field names the engine routine for the same lines.
  const char* operation;
  const char* routine;
  // Returned when there is no copy, no device list or no matching port, which means that the
  // engine routine was not called.
  int noList;
  // Returned for any non-zero engine result. The engine's own number appears only in the log.
  int failure;
  const char* success;  // the error-level line after a successful call
};

// Indexes into kFirstMatch, so the names must stand in the order of its rows. kSaveNvram is 7 and
// picks the eighth row, with the codes 15 and 20. A row added or moved in one place but not the
// other would give an operation another one's codes and texts.
enum Row {
  kNvramFromFile,
  kFirmwareTableFromFile,
  kSpecificRegionFromFile,
  kMpiCfgFromDatFile,
  kSaveSerdes,
  kSaveFirmwareTable,
  kSaveMpiCfg,
  kSaveNvram,
  kParamsInfo,
  kBootDeviceInfo,
  kLoadTemplate,
  kUpdateParams,
  kSetBootDevice,
  kPostVerify,
  kRestoreDefaults,
};

// The save operations tell a missing port, 15, from a failed save, 16, 17, 18 or 20. The updates
// from a file and the restore of defaults use one number for both, so 11 from
// FC_UpdateAdapterNVRAMFromFile can mean either. The parameter and boot rows use 12 and 13.
constexpr FirstMatchRow kFirstMatch[] = {
    {"FC_UpdateAdapterNVRAMFromFile", "UpdateAdapterNVRAMFromFile", 11, 11,
     "FC_UpdateAdapterNVRAMFromFile(): Success doing nvram update"},
    {"FC_UpdateAdapterFirmwareTableFromFile", "UpdateAdapterFirmwareTableFromFile", 14, 14,
     "FC_UpdateAdapterFirmwareTableFromFile(): Success doing firmware table update"},
    {"FC_UpdateSpecificFlashRegionFromFile", "UpdateAdapterSerdesRegionFromFile", 15, 15,
     "FC_UpdateSpecificFlashRegionFromFile(): Success doing specific flash region update"},
    {"FC_UpdateAdapterMpiCfgFromDatFile", "UpdateAdapterMpiCfgFromDatFile", 15, 15,
     "FC_UpdateAdapterMpiCfgFromDatFile(): Success doing specific flash region update"},
    {"FC_SaveAdapterSerdesRegionToFile", "SaveAdapterSerdesRegionToFile", 15, 16,
     "FC_SaveAdapterSerdesRegionToFile(): Success doing specific flash region update"},
    {"FC_SaveAdapterFirmwareTableToFile", "SaveAdapterFirmwareTableToFile", 15, 17,
     "FC_SaveAdapterFirmwareTableToFile(): Success doing specific flash region update"},
    {"FC_SaveAdapterMpiCfgToDatFile", "SaveAdapterMpiCfgToDatFile", 15, 18,
     "FC_SaveAdapterMpiCfgToDatFile(): Success doing specific flash region update"},
    {"FC_SaveSingleAdapterNVRAMToFile", "SaveSingleAdapterNVRAMToFile", 15, 20,
     "FC_SaveSingleAdapterNVRAMToFile(): Success doing specific flash region update"},
    {"FC_GetHBAParamsInfo", "GetHBAParamsInfo", 12, 13, "FC_GetHBAParamsInfo(): Success retrieving HBA parameters"},
    {"FC_GetBootDeviceInfo", "GetBootDeviceInfo", 12, 13,
     "FC_GetBootDeviceInfo(): Success retrieving HBA boot parameters"},
    {"FC_LoadHBAParametersFromTemplateFile", "LoadHBAParametersFromTemplateFile", 12, 13,
     "FC_LoadHBAParametersFromTemplateFile(): Success loading HBA parameters"},
    {"FC_UpdateHBAParameters", "UpdateHBAParameters", 12, 13,
     "FC_UpdateHBAParameters(): Success updating HBA parameters"},
    {"FC_SetBootDeviceInfo", "SetBootDeviceInfo", 12, 13, "FC_SetBootDeviceInfo(): Success updating HBA parameters"},
    {"FC_PostVerifyHBAParameter", "PostVerifyHBAParameter", 12, 13,
     "FC_PostVerifyHBAParameter(): Success verifying HBA parameters"},
    {"FC_RestoreDefaultNVRAM", "RestoreDefaultNVRAM", 11, 11,
     "FC_RestoreDefaultNVRAM(): Success restoring nvram defaults"},
};

// A port the engine no longer knows gets the no-list code: nothing was done,
// so success would mislead the host.
template <typename Call>
int first_match(Row which, ZUAPI_SDMDevice* copy, const char* file, Call call) {
  const FirstMatchRow& row = kFirstMatch[which];
  ProfilerBracket profile(row.operation);
  // Must come before log_names, which reads the copy.
  if (copy == nullptr || !have_list()) return row.noList;
  SDMDevice* device = GetSDMDevice(copy);
  if (device == nullptr) {
    FCOPS_DEBUG("%s(): no adapter port with these names", row.operation);
    return row.noList;
  }
  log_names(row.operation, copy);
  // The file name is here for the log only. The callable has captured its own, so passing null
  // changes the log line and not the call.
  if (file != nullptr) FCOPS_DEBUG("%s(): calling %s() with file %s", row.operation, row.routine, file);
  else FCOPS_DEBUG("%s(): calling %s()", row.operation, row.routine);
  // The engine routine runs once, on the first match, even if further devices in the list carry
  // the same names.
  const int rc = call(device);
  if (rc != 0) {
    FCOPS_ERROR("%s(): %s() failed with return code = %d", row.operation, row.routine, rc);
    return row.failure;
  }
  FCOPS_ERROR("%s", row.success);
  return 0;
}

// ---- pattern W: every engine device with the copy's names ----

// A port the engine no longer knows is no device: nothing was refreshed,
// reset or read, so success would mislead the host.
template <typename Call>
int whole_list(const char* operation, ZUAPI_SDMDevice* copy, Call call) {
  ProfilerBracket profile(operation);
  const SDMDeviceList* list = GetMyDeviceList();
  if (copy == nullptr || list == nullptr) return kNoDevice;
  // Stays at this value when the list is empty or nothing matches, which gives the no-device
  // answer without a separate return.
  int result = kNoDevice;
  bool matched = false;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (!same_names(d, copy)) continue;
    log_names(operation, copy);
    // Each match overwrites the result, so the last one decides: 5 from one device and 0 from the
    // next returns 0.
    result = call(d);
    matched = true;
  }
  if (!matched) FCOPS_DEBUG("%s(): no adapter port with these names", operation);
  return result;
}

// ---- the two-step buffer reads ----

template <typename Ask>
int two_step(std::uint8_t** buffer, std::uint32_t* size, Ask ask) {
  // Checked before anything is written, because *buffer is cleared next and *size is read after
  // the first call.
  if (buffer == nullptr || size == nullptr) return static_cast<int>(SDMGT_INVALID_PARAMETER);
  *buffer = nullptr;
  // The first call passes no block, so that the driver reports the size it needs through the
  // host's size, which the callable has captured. Too small is therefore the answer that leads on;
  // any other status is returned at once, with *buffer still null.
  const SDMGT_STATUS first = ask(nullptr);
  if (first != SDMGT_BUFFER_TOO_SMALL) return static_cast<int>(first);
  // If the driver reported 4096, this asks for 4096 bytes and the second call fills them. The size
  // is the driver's and not the one the host passed in.
  auto* block = static_cast<std::uint8_t*>(allocate(*size));
  if (block == nullptr) {
    FCOPS_ERROR("Could not allocate enough memory");
    // Lack of memory is reported as a buffer that is too small. The host can recognise it by
    // *buffer, which is still null here.
    return static_cast<int>(SDMGT_BUFFER_TOO_SMALL);
  }
  *buffer = block;
  // The block already belongs to the host at this point, so a failure of the second call returns
  // the driver's status and leaves the block for the host to release.
  return static_cast<int>(ask(block));
}

// Has no null test of its own, so callers check the device earlier in the same condition.
bool is_virtual(const SDMDevice* d) { return isVirtualPortHBA(d) != 0; }

}  // namespace

namespace fc_ops {

// Returns the allocator it replaces, so that a caller can put it back afterwards. Passing null
// returns to the core allocator.
Allocator set_allocator(Allocator allocator) {
  const Allocator previous = g_allocate;
  g_allocate = allocator;
  return previous;
}

}  // namespace fc_ops

extern "C" {

// Walks the engine's list and gives the device itself, not a copy, so the pointer is good only
// while that list stands. Null covers a missing copy, a missing list and no match alike.
SDMDevice* GetSDMDevice(ZUAPI_SDMDevice* copy) {
  ProfilerBracket profile("GetSDMDevice");
  const SDMDeviceList* list = GetMyDeviceList();
  if (copy == nullptr || list == nullptr) return nullptr;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next)
    if (same_names(d, copy)) return d;
  return nullptr;
}

// ---- flash-region files and HBA parameters ----

int FC_UpdateAdapterNVRAMFromFile(ZUAPI_SDMDevice* device, const char* fileName) {
  // The callable holds the engine call and its captured arguments, while first_match does the
  // lookup, the logging and the choice of code. The operations below follow the same pattern and
  // differ in the table row and the engine routine.
  return first_match(kNvramFromFile, device, fileName,
                     [&](SDMDevice* d) { return engine_calls().update_adapter_nvram_from_file(d, fileName); });
}

int FC_UpdateAdapterFirmwareTableFromFile(ZUAPI_SDMDevice* device, const char* fileName) {
  return first_match(kFirmwareTableFromFile, device, fileName, [&](SDMDevice* d) {
    return engine_calls().update_adapter_firmware_table_from_file(d, fileName);
  });
}

// Reaches the serdes region and no other: the engine routine behind it is the serdes one, although
// the operation's name is wider.
int FC_UpdateSpecificFlashRegionFromFile(ZUAPI_SDMDevice* device, const char* fileName) {
  return first_match(kSpecificRegionFromFile, device, fileName, [&](SDMDevice* d) {
    return engine_calls().update_adapter_serdes_region_from_file(d, fileName);
  });
}

int FC_UpdateAdapterMpiCfgFromDatFile(ZUAPI_SDMDevice* device, const char* fileName) {
  return first_match(kMpiCfgFromDatFile, device, fileName,
                     [&](SDMDevice* d) { return engine_calls().update_adapter_mpi_cfg_from_dat_file(d, fileName); });
}

// A missing port returns 15 and a failed save 16, so the host can tell whether the engine was
// asked at all.
int FC_SaveAdapterSerdesRegionToFile(ZUAPI_SDMDevice* device, const char* fileName) {
  return first_match(kSaveSerdes, device, fileName,
                     [&](SDMDevice* d) { return engine_calls().save_adapter_serdes_region_to_file(d, fileName); });
}

int FC_SaveAdapterFirmwareTableToFile(ZUAPI_SDMDevice* device, const char* fileName) {
  return first_match(kSaveFirmwareTable, device, fileName,
                     [&](SDMDevice* d) { return engine_calls().save_adapter_firmware_table_to_file(d, fileName); });
}

int FC_SaveAdapterMpiCfgToDatFile(ZUAPI_SDMDevice* device, const char* fileName) {
  return first_match(kSaveMpiCfg, device, fileName,
                     [&](SDMDevice* d) { return engine_calls().save_adapter_mpi_cfg_to_dat_file(d, fileName); });
}

int FC_SaveSingleAdapterNVRAMToFile(ZUAPI_SDMDevice* device, const char* fileName) {
  return first_match(kSaveNvram, device, fileName,
                     [&](SDMDevice* d) { return engine_calls().save_single_adapter_nvram_to_file(d, fileName); });
}

// Passes no file, so the log line leaves it out. The records and the selector go to the engine as
// the host gave them.
int FC_GetHBAParamsInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params,
                        ZUAPI_HBAParamsStructErrorFlags* errorFlags, int selector) {
  return first_match(kParamsInfo, device, nullptr, [&](SDMDevice* d) {
    return engine_calls().get_hba_params_info(d, params, errorFlags, selector);
  });
}

int FC_GetBootDeviceInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params, int selector) {
  return first_match(kBootDeviceInfo, device, nullptr,
                     [&](SDMDevice* d) { return engine_calls().get_boot_device_info(d, params, selector); });
}

// The template is chosen by number, so there is no file name to log here either.
int FC_LoadHBAParametersFromTemplateFile(ZUAPI_SDMDevice* device, int templateSelector) {
  return first_match(kLoadTemplate, device, nullptr, [&](SDMDevice* d) {
    return engine_calls().load_hba_parameters_from_template_file(d, templateSelector);
  });
}

int FC_UpdateHBAParameters(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params) {
  return first_match(kUpdateParams, device, nullptr,
                     [&](SDMDevice* d) { return engine_calls().update_hba_parameters(d, params); });
}

int FC_SetBootDeviceInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params) {
  return first_match(kSetBootDevice, device, nullptr,
                     [&](SDMDevice* d) { return engine_calls().set_boot_device_info(d, params); });
}

// Needs nothing but the device, so the callable captures nothing. The same holds for the restore
// of defaults below.
int FC_PostVerifyHBAParameter(ZUAPI_SDMDevice* device) {
  return first_match(kPostVerify, device, nullptr,
                     [](SDMDevice* d) { return engine_calls().post_verify_hba_parameter(d); });
}

int FC_RestoreDefaultNVRAM(ZUAPI_SDMDevice* device) {
  return first_match(kRestoreDefaults, device, nullptr,
                     [](SDMDevice* d) { return engine_calls().restore_default_nvram(d); });
}

// Takes no port, because the engine routine works from the template path alone. The global flag is
// set only while that routine runs and is cleared before the result is looked at, so a failure
// does not leave it set. Any failure becomes 11.
int FC_DoGlobalNVRAMUpdateAll(const char* templatePath) {
  ProfilerBracket profile("FC_DoGlobalNVRAMUpdateAll");
  bUpdateGlobalNVRAM = 1;
  const int rc = engine_calls().do_global_nvram_update_all(templatePath);
  bUpdateGlobalNVRAM = 0;
  if (rc != 0) {
    FCOPS_DEBUG("FC_DoGlobalNVRAMUpdateAll(): DoGlobalNVRAMUpdateAll() call failed with ret = %d.", rc);
    return 11;
  }
  return 0;
}

// ---- the option-ROM update of every physical port of the adapter ----

int FC_doOptionROMUpdate(ZUAPI_SDMDevice* device, const char* romFileName, int resetFlag) {
  ProfilerBracket profile("FC_doOptionROMUpdate");
  const SDMDeviceList* list = GetMyDeviceList();
  if (device == nullptr || list == nullptr) return kOptionRomFailed;
  // The serial number is what ties the ports of one adapter together. If the host's port is
  // unknown the text stays N/A, and the loop then takes only ports whose serial number compares
  // equal to that.
  char serial[64] = "N/A";
  if (SDMDevice* named = GetSDMDevice(device); named != nullptr) GetAdapterSerialNo(named, serial);
  // The engine's argument has the opposite sense to the host's: a reset flag of 0 becomes 1, which
  // disables the reset.
  const int disableReset = resetFlag == 0 ? 1 : 0;
  std::uint16_t total = 0;
  // Starts as a failure, so that a run in which no port qualifies does not end as a success.
  int last = kOptionRomFailed;
  // One port's failure fails the whole update, though others were written:
  // the caller must not take a partly updated adapter for an updated one.
  bool failed = false;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    char other[64] = "";
    GetAdapterSerialNo(d, other);
    // Keeps ports with the same serial number, whatever its letter case, and leaves out virtual
    // and FCoE ports.
    if (strcasecmp(other, serial) != 0 || isVirtualPortHBA(d) != 0 || isFCOeHBA(d) != 0) continue;
    // The chips of these types update both ports through the even one.
    const int chip = GetKXCType(d);
    // On a chip of type 17, physical port 1 is skipped and port 0 goes on. Without this, the odd
    // port would be sent through the update as well.
    if ((chip == 17 || chip == 26) && (GetPhyPortNumber(d) % 2) != 0) continue;
    const std::uint8_t* n = d->DeviceNodeProperty.WWN;
    const std::uint8_t* p = d->DevicePortProperty.WWN;
    FCOPS_DEBUG("FC_doOptionROMUpdate(): Node WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", n[0], n[1], n[2], n[3],
                n[4], n[5], n[6], n[7]);
    FCOPS_DEBUG("FC_doOptionROMUpdate(): Port WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", p[0], p[1], p[2], p[3],
                p[4], p[5], p[6], p[7]);
    FCOPS_DEBUG("FC_doOptionROMUpdate(): about to call doOptionROMUpdate() with ROMFileName = %s",
                romFileName != nullptr ? romFileName : "");
    engine_calls().add_user_option_rom_request("all", romFileName);
    // Starts at 0 for each port and is added to the total only when that port's update succeeds.
    std::uint16_t count = 0;
    last = engine_calls().update_option_rom_single_hba(d, romFileName, &count, 0, disableReset);
    // A reboot request also counts as success. It is not passed on: the host gets 0 for it like
    // for a plain success.
    if (last == 0 || last == kSuccessRebootRequired) {
      total = static_cast<std::uint16_t>(total + count);
      // Brings the versions in the adapter list up to date after the write. An adapter that is not
      // in that list is passed over without an error.
      if (ZUAPI_AdapterEntry* entry = FindAdapterEntryUsingSerialNo(ZUAPI_GetAdapterList(), other); entry != nullptr)
        GetHBAOptionROMVersions(entry, d);
    } else {
      failed = true;
      FCOPS_ERROR("FC_doOptionROMUpdate(): doOptionROMUpdate call failed, return code = %d", last);
    }
  }
  // Success needs at least one counted update and no failed port. With a count of 1 from the first
  // port and a failure on the second, the total is 1 but the result is still a failure. Ports that
  // succeed with a count of 0 do not make a success either.
  if (total != 0 && !failed) {
    FCOPS_ERROR("FC_doOptionROMUpdate(): Success doing flash update");
    return 0;
  }
  // Looks at the code of the last port updated. The image validation error is passed on as it is,
  // so that the host can name the cause; other outcomes become the general code 6.
  if (last == ZUAPI_UPDATE_ERROR_VALIDATE_FLASH_IMAGE_COMPONENTS) {
    FCOPS_ERROR(
        "FC_doOptionROMUpdate(): doOptionROMUpdate call failed, return code as "
        "ZUAPI_UPDATE_ERROR_VALIDATE_FLASH_IMAGE_COMPONENTS = %d",
        last);
    return last;
  }
  return kOptionRomFailed;
}

// ---- dumps and buffers ----

int FC_SDGetFwDump(std::uint32_t handle, std::uint16_t port, std::uint8_t* buffer, std::uint32_t* size) {
  // One-step form: the host brings the buffer and its size, and the driver's status comes back
  // unchanged. No device lookup is made; the handle names the device.
  ProfilerBracket profile("FC_SDGetFwDump");
  return static_cast<int>(SDGetFwDump(static_cast<std::int32_t>(handle), port, buffer, size));
}

int FC_SDGetFwDump2(std::uint32_t handle, std::uint16_t port, std::uint8_t** buffer, std::uint32_t* size) {
  ProfilerBracket profile("FC_SDGetFwDump2");
  // The same driver call serves both steps. The block is null in the first and the new buffer in
  // the second, while size is the host's variable in both.
  return two_step(buffer, size, [&](std::uint8_t* block) {
    return SDGetFwDump(static_cast<std::int32_t>(handle), port, block, size);
  });
}

int FC_SDGetTraceBuffer(std::uint32_t handle, std::uint8_t** buffer, std::uint32_t* size) {
  ProfilerBracket profile("FC_SDGetTraceBuffer");
  return two_step(buffer, size,
                  [&](std::uint8_t* block) { return SDGetTraceBuffer(static_cast<std::int32_t>(handle), block, size); });
}

// ---- statistics, transceiver and port property ----

int FC_RefreshDeviceStats(ZUAPI_SDMDevice* device) {
  return whole_list("FC_RefreshDeviceStats", device, [&](SDMDevice* d) {
    // Must come first, since the records are filled from this device afterwards and would
    // otherwise carry the old counters.
    engine_calls().get_hba_statistics(d);
    // Only the inventory's own record has lists the library may free: it is
    // renewed whole. A host's copy of it, sharing its lists, then takes the
    // renewed record as it took the first; any other record gets the fresh
    // fields and keeps the lists it holds, which are not the library's.
    ZUAPI_SDMDevice* own = FindInventoryFCRecord(device);
    // Worked out before the list is freed and renewed, because that changes the pointer compared
    // here. Equal first targets mean that the host's copy points into the inventory's own list.
    const bool shares = own != nullptr && own != device && own->TargetList.firstTarget == device->TargetList.firstTarget;
    if (own != nullptr) {
      // Freed before the copy, which replaces the record whole and would lose the old list.
      FreeTargetList(&own->TargetList);
      CopyToZUAPISDMDevice(d, own);
    }
    // The host passed the inventory record itself, which has just been renewed, so there is no
    // second record to fill.
    if (own == device) return 0;
    // A copy that shared the old list now holds pointers to freed targets. Taking the whole
    // renewed record replaces them.
    if (shares)
      *device = *own;
    else
      CopyToZUAPISDMDeviceKeepingLists(d, device);
    return 0;
  });
}

// Returns the engine's code as it is. If several devices match, all of them are reset and the last
// code is the answer.
int FC_ResetDeviceStats(ZUAPI_SDMDevice* device) {
  return whole_list("FC_ResetDeviceStats", device, [](SDMDevice* d) {
    const int rc = engine_calls().reset_link_status_counters(d);
    FCOPS_DEBUG("ResetLinkStatusCounters return %u", static_cast<unsigned>(rc));
    return rc;
  });
}

int FC_GetSFPData(ZUAPI_SDMDevice* device, ZUAPI_SFP_DATA* data) {
  // Tested here because whole_list knows nothing of this argument. The code is the same one that
  // an unknown port gets.
  if (data == nullptr) return kNoDevice;
  return whole_list("FC_GetSFPData", device, [&](SDMDevice* d) {
    // The cast relies on the size check at the top. Each matching device writes to the same
    // record, so the last one's data is what the host keeps.
    const SDMGT_STATUS rc = SDGetSFPData(static_cast<int>(d->DeviceHandle), 0, reinterpret_cast<SD_SFP_DATA*>(data),
                                         kSfpBytes);
    FCOPS_DEBUG("SDGetSFPData return %u", static_cast<unsigned>(rc));
    return static_cast<int>(rc);
  });
}

// Goes straight to the driver by handle and port, without the device list, so the unknown-port
// code of this layer does not arise. The driver's status is returned unchanged.
int FC_GetHbaDevicePortProperty(std::uint32_t handle, std::uint16_t port, ZUAPI_DEVICEPORTPROPERTY* property) {
  return static_cast<int>(SDGetHbaDevicePortProperty(static_cast<std::int32_t>(handle), port,
                                                     reinterpret_cast<DEVICEPORTPROPERTY*>(property)));
}

// ---- diagnostics state and result lists ----

void FC_AbortDiagTest(void) { engine_calls().diag_state().store(1, std::memory_order_release); }

// Hands the list back to the engine through the call table, so that the engine's own routine walks
// and releases it.
void FC_FreeRWBufferTestResultList(ZUAPI_ReadWriteBufferTestResult* list) {
  engine_calls().free_rw_buffer_test_result_list(list);
}

void FC_FreeLinkStatusResultList(ZUAPI_LinkStat* list) { engine_calls().free_link_status_result_list(list); }

// ---- versions ----

int FC_GetFlashImageVersion(ZUAPI_IMAGEVERSIONS* versions, std::uint8_t* image, std::uint32_t imageSize) {
  ProfilerBracket profile("FC_GetFlashImageVersion");
  if (image == nullptr || versions == nullptr) return kNoDevice;
  // Cleared before the library is asked, so a failure leaves the host zeros instead of what the
  // record held before.
  std::memset(versions, 0, sizeof *versions);
  fcZVFUInit();
  ZVFU_FW_IMAGE_VERSIONS found{};
  const ZVFU_STATUS st = zv::fu::zvfuGetFirmwareImageVersion(&found, imageSize, image);
  if (st != ZVFU_STATUS_SUCCESS) {
    FCOPS_ERROR("cnaGetFlashImageVersion: zvfuGetFirmwareImageVersion() returns error: %u",
                static_cast<unsigned>(st));
    // The library's status is not a code of this interface, so it is translated before the host
    // sees it.
    return fcZVFUStatusToCNAStatus(st);
  }
  std::memcpy(versions, &found, sizeof *versions);
  // The precision limits the print to the size of the field, so a version that fills it without a
  // terminator is not read past its end.
  FCOPS_INFO("cnaGetFlashImageVersion: zvfuGetFirmwareImageVersion() returns versions.MultiBootVersionF2=[%.*s]",
             static_cast<int>(sizeof found.MultiBootVersionF2), found.MultiBootVersionF2);
  return 0;
}

// The counterpart that reads the versions from the adapter instead of an image in memory. It gives
// the library the host's own copy and does not look up the engine's device, so the chip and device
// IDs are the ones held in that copy.
int FC_GetAdapterVersions(ZUAPI_SDMDevice* device, ZUAPI_IMAGEVERSIONS* versions) {
  ProfilerBracket profile("FC_GetAdapterVersions");
  if (versions == nullptr || device == nullptr) return kNoDevice;
  std::memset(versions, 0, sizeof *versions);
  fcZVFUInit();
  ZVFU_FW_IMAGE_VERSIONS found{};
  const ZVFU_STATUS st = zv::fu::zvfuGetFlashVersions(device, device->DeviceChipProperty.DeviceID,
                                                      device->DeviceChipProperty.ChipType, &found);
  if (st != ZVFU_STATUS_SUCCESS) {
    FCOPS_ERROR("FC_GetAdapterVersions: zvfuGetFlashVersions() returns error: %u", static_cast<unsigned>(st));
    return fcZVFUStatusToCNAStatus(st);
  }
  std::memcpy(versions, &found, sizeof *versions);
  FCOPS_INFO("FC_GetAdapterVersions: zvfuGetFlashVersions() returns versions.MultiBootVersionF2=[%.*s]",
             static_cast<int>(sizeof found.MultiBootVersionF2), found.MultiBootVersionF2);
  return 0;
}

int FC_GetFwPreloadTablesVersion(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size) {
  ProfilerBracket profile("FC_GetFwPreloadTablesVersion");
  // The lookup accepts a null copy, so the test below covers a missing copy, an unknown port and
  // missing outputs together.
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr || text == nullptr || size == nullptr) return -1;
  log_names("FC_GetFwPreloadTablesVersion", device);
  // First of three engine calls that belong together: this one reads the version, the next gives
  // access to it and the last releases it. The order must be kept.
  const int rc = engine_calls().get_fw_preload_version_from_adapter(d);
  if (rc != 0) {
    FCOPS_ERROR("FC_GetFwPreloadTablesVersion(): GetFwPreloadVersionFromAdapter() failed with return code = %d", rc);
    return -1;
  }
  const std::uint8_t* version = engine_calls().get_fw_preload_version();
  if (version == nullptr) return -1;
  auto* block = static_cast<char*>(allocate(kPreloadTextBytes));
  // Formatted before the engine's version is released, because the pointer must not be used after
  // that. Bytes 1, 2 and 3 give 1.2.3, and the longest text, 255.255.255, fits easily in the 64
  // bytes.
  if (block != nullptr) std::snprintf(block, kPreloadTextBytes, "%d.%d.%d", version[0], version[1], version[2]);
  // Comes before the test of the block, so that the engine's version is also released when the
  // allocation failed.
  engine_calls().free_fw_preload_version();
  if (block == nullptr) return -1;
  *text = block;
  *size = kPreloadTextBytes;
  return 0;
}

// ---- beacon ----

std::uint32_t FC_GetOSBeaconDefine(int request) {
  switch (request) {
    case 1: return kBeaconOn;
    case 2: return kBeaconNoChange;
    default: return kBeaconOff;
  }
}

// Translates the request before the engine sees it. An unknown port gives 2 and an engine failure
// -1, with the engine's code in the log.
int FC_UpdateAdapterBeaconStatus(ZUAPI_SDMDevice* device, int request) {
  ProfilerBracket profile("FC_UpdateAdapterBeaconStatus");
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr) return kNoDevice;
  log_names("FC_UpdateAdapterBeaconStatus", device);
  const int rc = engine_calls().update_adapter_beacon(d, FC_GetOSBeaconDefine(request));
  if (rc != 0) {
    FCOPS_ERROR("FC_UpdateAdapterBeaconStatus(): UpdateAdapterBeacon() failed with return code = %d", rc);
    return -1;
  }
  return 0;
}

int FC_GetAdapterBeaconStatus(ZUAPI_SDMDevice* device, std::uint32_t* state) {
  ProfilerBracket profile("FC_GetAdapterBeaconStatus");
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr || state == nullptr) return kNoDevice;
  log_names("FC_GetAdapterBeaconStatus", device);
  // The engine writes to a local value, so *state changes only on success. A reported 0x1ED0017
  // becomes 1, 0x1ED0000 becomes 2 and anything else 0, which undoes the mapping of
  // FC_GetOSBeaconDefine.
  std::uint32_t value = 0;
  const int rc = engine_calls().get_adapter_beacon_status(d, &value);
  if (rc != 0) {
    FCOPS_ERROR("FC_GetAdapterBeaconStatus(): GetAdapterBeaconStatus() failed with return code = %d", rc);
    return -1;
  }
  FCOPS_DEBUG("GetAdapterBeaconStatus: Beacon status=0x%0x\n", value);
  *state = value == kBeaconOn ? 1 : value == kBeaconNoChange ? 2 : 0;
  return 0;
}

// ---- temperature, EDC, QoS and boot from SAN ----

int FC_GetAdapterAsicBoardTemperature(ZUAPI_SDMDevice* device, ZUAPI_BoardThermalTemp* temperature) {
  ProfilerBracket profile("FC_GetAdapterAsicBoardTemperature");
  SDMDevice* d = GetSDMDevice(device);
  // The names are logged only after a match, since log_names reads the copy. The lookup's result
  // goes to the engine routine either way, and the routine's code is returned unchanged.
  if (d != nullptr) log_names("FC_GetAdapterAsicBoardTemperature", device);
  const int rc = engine_calls().get_adapter_asic_board_temperature(d, temperature);
  if (rc != 0) FCOPS_ERROR("FC_GetAdapterAsicBoardTemperature(): GetAdapterAsicBoardTemperature() returned %d", rc);
  return rc;
}

// Works like the temperature read: the engine's code is the host's answer. The settings pointer
// has no type here, so the caller must pass the record the engine routine expects.
int FC_GetAdapterEDCSettings(ZUAPI_SDMDevice* device, void* settings) {
  ProfilerBracket profile("FC_GetAdapterEDCSettings");
  SDMDevice* d = GetSDMDevice(device);
  if (d != nullptr) log_names("FC_GetAdapterEDCSettings", device);
  const int rc = engine_calls().get_adapter_edc_settings(d, settings);
  if (rc != 0) FCOPS_ERROR("FC_GetAdapterEDCSettings(): GetAdapterEDCSettings() returned %d", rc);
  return rc;
}

int FC_SDGetQoS(ZUAPI_SDMDevice* device, ZUAPI_SDM_QOS_CONFIG* config) {
  ProfilerBracket profile("FC_SDGetQoS");
  SDMDevice* d = GetSDMDevice(device);
  // The order matters, because the virtual-port test needs a device. A virtual port gets the same
  // code as an unknown one.
  if (d == nullptr || is_virtual(d) || config == nullptr) return kNoDevice;
  log_names("FC_SDGetQoS", device);
  const SDMGT_STATUS rc = SDGetQoS(static_cast<int>(d->DeviceHandle), reinterpret_cast<SDM_QOS_CONFIG*>(config));
  // Too small a buffer has its own code, 4, in this interface. Other driver statuses are logged
  // and passed on as they are.
  if (rc == SDMGT_BUFFER_TOO_SMALL) {
    FCOPS_ERROR("SDGetQoS(): Buffer is small");
    return kQosBufferSmall;
  }
  if (rc != SDMGT_NONE) FCOPS_ERROR("FC_SDGetQoS(): SDGetQoS() failed with return code = 0x%x", rc);
  return static_cast<int>(rc);
}

// Uses the same checks as the read, but passes on each driver status unchanged, with no special
// code for a small buffer.
int FC_SDSetQoS(ZUAPI_SDMDevice* device, ZUAPI_SDM_QOS_CONFIG* config) {
  ProfilerBracket profile("FC_SDSetQoS");
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr || is_virtual(d) || config == nullptr) return kNoDevice;
  log_names("FC_SDSetQoS", device);
  const SDMGT_STATUS rc = SDSetQoS(static_cast<int>(d->DeviceHandle), reinterpret_cast<SDM_QOS_CONFIG*>(config));
  if (rc != SDMGT_NONE) FCOPS_ERROR("FC_SDSetQoS(): SDSetQoS() failed with return code = 0x%x", rc);
  return static_cast<int>(rc);
}

// Gives the answer through the pointer, as 0 or 1 whatever non-zero value the engine uses. The
// return value only tells whether the question could be asked, so 0 does not mean that the port
// boots from SAN.
int FC_IsConfigureToBootFromSAN(ZUAPI_SDMDevice* device, std::uint8_t* answer) {
  ProfilerBracket profile("FC_IsConfigureToBootFromSAN");
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr || is_virtual(d) || answer == nullptr) return kNoDevice;
  log_names("FC_IsConfigureToBootFromSAN", device);
  *answer = engine_calls().is_configure_to_boot_from_san(d, 0) != 0 ? 1 : 0;
  return 0;
}

}  // extern "C"
