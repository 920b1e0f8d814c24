// The Fibre Channel layer's converged-port operations: DCBX parameters,
// personality, the data-center-bridging table (cached in the host's copy)
// and the primary FCF VLAN. The port is the engine's device with the copy's
// names; virtual ports are refused.
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cli/convergedparams.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "diag/cna/dcestats.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/board/feature.h"
#include "mfgcfg/mpi/dcb.h"
#include "sdmapi.h"
#include "settings/fcfvlan.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"

// Answers host requests about converged ports. Operations find the engine's device through
// GetSDMDevice from the host's copy, pass the work to an engine or driver call and hand its status
// back. Blocks given to the host through pointer outputs come from the core allocator, so the host
// returns them with ZUAPI_FreeMem. Two kinds of state outlive a call: the bridging table kept in
// the host's own device copy, and the engine's global statistics buffers, which a statistics read
// fills and then clears.
#define FCCNA_DEBUG(...) LogDebug("FCCna", __LINE__, __VA_ARGS__)
#define FCCNA_ERROR(...) LogError("FCCna", __LINE__, __VA_ARGS__)

// The host's cache holds the engine's record as it is.
static_assert(sizeof(ZUAPI_DataCenterBridgingParams) == sizeof(MpiConfigTableParams));

namespace {

// These codes share the return value with driver and engine statuses, which are passed through
// unchanged.
constexpr int kCnaNullArgument = 2;
constexpr int kCnaVirtualPort = 29;
constexpr int kCnaNoMemory = 40;
constexpr std::uint32_t kCnaDcbxBytes = 256;
constexpr int kCnaVersionEntries = 10;
// The list ends in a run of entries, so its size is the offset of the first entry plus ten
// entries. The driver is told the same ten through Length, and the loop that reads the list stops
// at ten too.
constexpr std::uint32_t kCnaVersionListBytes =
    static_cast<std::uint32_t>(offsetof(ADAPTERREGIONVERSION, RegionVersion) + sizeof(REGIONVERSION) * kCnaVersionEntries);

// At most three version bytes, each one number; a longer length is cut.
void cna_running_version(const REGIONVERSION& entry, std::uint16_t (&out)[3]) {
  // Elements past the length are left alone, so the caller must clear them first. A length of 2
  // sets out[0] and out[1] and keeps out[2] at the zero FC_GetFCoEGeneralInfo wrote.
  const int n = entry.VersionLength < 3 ? entry.VersionLength : 3;
  for (int i = 0; i < n; ++i) out[i] = entry.Version[i];
}

// A null device counts as not virtual, so a caller that needs a device has to test for null
// itself.
bool cna_is_virtual(const SDMDevice* d) { return d != nullptr && isVirtualPortHBA(d) != 0; }

// The port's index on its adapter, counted from 0.
int cna_port_offset(const SDMDevice* d) { return (d != nullptr ? GetPortIndex(d) : 1) - 1; }

// The engine's statistics buffers of one read, released whatever the
// outcome so a later read or monitor run starts clean.
void cna_release_stat_buffers(std::uint8_t* work) {
  // The statistics pointers are engine globals. They are set to null after the release because the
  // next read overwrites them without freeing what they held.
  CoreFree(work);
  CoreFree(g_pCurrentStatBuffer);
  CoreFree(g_pPreviousRateStatBuffer);
  CoreFree(g_pBaseLineStatBuffer);
  CoreFree(g_pSorted64BitStatTable);
  g_pCurrentStatBuffer = g_pPreviousRateStatBuffer = g_pBaseLineStatBuffer = nullptr;
  g_pSorted64BitStatTable = nullptr;
}

}  // namespace

extern "C" {

// Returns 2, 29 or 40 before touching the outputs. After that the block is already the host's,
// even when the driver then reports a failure, so the host has to release it in both cases.
int FC_GetDCBXParams(ZUAPI_SDMDevice* device, std::uint8_t** buffer, std::uint32_t* size) {
  ProfilerBracket profile("FC_GetDCBXParams");
  if (device == nullptr || buffer == nullptr || size == nullptr) return kCnaNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  if (cna_is_virtual(d)) return kCnaVirtualPort;
  auto* out = static_cast<std::uint8_t*>(CoreZMalloc(kCnaDcbxBytes));
  if (out == nullptr) return kCnaNoMemory;
  *buffer = out;
  *size = kCnaDcbxBytes;
  // The driver writes back how much it filled; the buffer stays the host's.
  const SDMGT_STATUS st = SDGetCnaPortData(static_cast<int>(device->DeviceHandle),
                                           static_cast<std::uint16_t>(cna_port_offset(d)), READ_CNA_DCBX_PARAM, out, size);
  // The host uses this size to walk the block, so it may not pass the end: a driver answer of 300
  // becomes 256.
  if (*size > kCnaDcbxBytes) *size = kCnaDcbxBytes;
  if (st != SDMGT_NONE) {
    FCCNA_ERROR("FC_GetDCBXParams: Failed to get DCBX parameters, status=%d", static_cast<int>(st));
    return static_cast<int>(st);
  }
  FCCNA_DEBUG("FC_GetDCBXParams: Successfully get DCBX Parameters, BufferSize=%d!", static_cast<int>(*size));
  return 0;
}

// The returned byte carries either the engine's option or the virtual-port code 29. Without an
// engine device the option is 0, the same as disabled.
std::uint8_t FC_CheckBirchPersonalityChangeOption(ZUAPI_SDMDevice* device) {
  ProfilerBracket profile("FC_CheckBirchPersonalityChangeOption");
  SDMDevice* d = GetSDMDevice(device);
  if (cna_is_virtual(d)) return kCnaVirtualPort;
  const std::uint8_t option = d != nullptr ? CheckBirchPersonalityChangeOption(d) : 0;
  if (option == 0) FCCNA_DEBUG("CheckBirchPersonalityChangeOption: returns BIRCH_PERSONAILTY_USER_CHANGE_OPTION_DISABLE!");
  else FCCNA_DEBUG("CheckBirchPersonalityChangeOption: returns BIRCH_PERSONAILTY_USER_CHANGE_OPTION_ENABLE!");
  return option;
}

// No length is passed along, so the caller's area must be large enough for everything
// GetAdapterFeatureConfigArea writes.
int FC_GetPersonalityType(ZUAPI_SDMDevice* device, std::uint8_t* featureArea) {
  ProfilerBracket profile("FC_GetPersonalityType");
  if (featureArea == nullptr) return kCnaNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  if (cna_is_virtual(d)) return kCnaVirtualPort;
  const int rc = GetAdapterFeatureConfigArea(d, featureArea);
  if (rc != 0) FCCNA_ERROR("GetAdapterFeatureConfigArea: Failed, status=%d", rc);
  else FCCNA_DEBUG("GetAdapterFeatureConfigArea: Successful!");
  return rc;
}

int FC_ChangePersonalityType(ZUAPI_SDMDevice* device, std::uint8_t personality) {
  ProfilerBracket profile("FC_ChangePersonalityType");
  SDMDevice* d = GetSDMDevice(device);
  if (cna_is_virtual(d)) return kCnaVirtualPort;
  const int rc = SetAdapterFeatureConfigArea(d, personality);
  if (rc != 0) FCCNA_ERROR("SetAdapterFeatureConfigArea: Failed, status=%d", rc);
  else FCCNA_DEBUG("SetAdapterFeatureConfigArea: Successful!");
  return rc;
}

// Answers from the host copy's cache if it can, otherwise picks the engine's reader by chip type.
// Nothing in this function clears the cache, so a changed table shows up through the same copy
// only after MpiParamsCached goes back to 0.
int FC_GetMpiConfigTableParams(ZUAPI_SDMDevice* device, ZUAPI_DataCenterBridgingParams* params) {
  ProfilerBracket profile("FC_GetMpiConfigTableParams");
  if (device == nullptr || params == nullptr) return kCnaNullArgument;
  // Tested before the engine lookup, so a cached table is still answered when no engine device
  // matches the copy.
  if (device->MpiParamsCached != 0) {
    std::memcpy(params, &device->MpiParamsCache, sizeof *params);
    return 0;
  }
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr || cna_is_virtual(d)) {
    FCCNA_DEBUG("FC_GetMpiConfigTableParams returns ZUAPI_FUNCTION_NOT_APPLICABLE");
    return ZUAPI_FUNCTION_NOT_APPLICABLE;
  }
  // The reader writes straight into the host's record, which works because the static_assert above
  // keeps both sizes equal. The contents count only when the result is 0.
  auto* record = reinterpret_cast<MpiConfigTableParams*>(params);
  // Stays the answer when a chip branch is entered but its support or device checks fail, and when
  // no branch applies.
  int rc = ZUAPI_FUNCTION_NOT_APPLICABLE;
  const int chip = GetKXCType(d);
  // Chips 17 and 26 need a supported converged adapter, and chip 21 needs device ID 0x8031. Other
  // chips only have to be converged, and their reader wants the port counted from 0, so port index
  // 2 is passed as 1.
  if (chip == 17 || chip == 26) {
    if (isAdapterSupported(d, nullptr) != 0 && isFCoECNA(d) != 0) rc = GetK7XMpiConfigTableParams(d, record);
  } else if (chip == 21) {
    if (isAdapterSupported(d, nullptr) != 0 && device->DeviceChipProperty.DeviceID == 0x8031)
      rc = GetBirchEPortConfigTableParams(d, record);
  } else if (isFCoECNA(d) != 0) {
    rc = GetMpiConfigTableParams(d, record, cna_port_offset(d));
  }
  if (rc == ZUAPI_FUNCTION_NOT_APPLICABLE) {
    FCCNA_DEBUG("FC_GetMpiConfigTableParams returns ZUAPI_FUNCTION_NOT_APPLICABLE");
    return rc;
  }
  // Only a good read is kept: a failure asks the engine again next time.
  if (rc == 0) {
    // The flag is set after the copy, so it never announces a cache that has not been filled.
    std::memcpy(&device->MpiParamsCache, params, sizeof *params);
    device->MpiParamsCached = 1;
  }
  return rc;
}

int FC_GetFCFPrimVLANConfig(ZUAPI_SDMDevice* device, std::uint32_t* vlanId, std::uint8_t* flags) {
  ProfilerBracket profile("FC_GetFCFPrimVLANConfig");
  if (vlanId == nullptr || flags == nullptr) return kCnaNullArgument;
  SDMDevice* d = GetSDMDevice(device);
  if (cna_is_virtual(d)) return kCnaVirtualPort;
  // Both outputs are required because the success line below reads them back.
  const int rc = getFCFPrimVLANConfig(d, vlanId, flags);
  if (rc != 0) FCCNA_ERROR("getFCFPrimVLANConfig(): Failed, status=%d", rc);
  else FCCNA_DEBUG("getFCFPrimVLANConfig(): Successful - curVLanId = %d, primFCFFlags = %d", static_cast<int>(*vlanId), *flags);
  return rc;
}

int FC_SetFCFPrimVLANConfig(ZUAPI_SDMDevice* device, std::uint32_t vlanId, std::uint8_t flags) {
  ProfilerBracket profile("FC_SetFCFPrimVLANConfig");
  SDMDevice* d = GetSDMDevice(device);
  if (cna_is_virtual(d)) return kCnaVirtualPort;
  // Both values are staged in the settings table first, because SetFCFPrimaryVLanIdSettings
  // receives only the device. An id of 4294967295 is staged as 2147483647; a plain cast would have
  // made it -1.
  AddUserFcFParamConfig("SE", flags);
  // An id past the table's int stays out of range, never -1 ("not given").
  AddUserFcFParamConfig("VI", vlanId > INT_MAX ? INT_MAX : static_cast<int>(vlanId));
  const int rc = SetFCFPrimaryVLanIdSettings(d);
  if (rc != 0) FCCNA_ERROR("SetFCFPrimaryVLanIdSettings(): Failed, status=%d", rc);
  else FCCNA_DEBUG("SetFCFPrimaryVLanIdSettings(): Successful - curVLanId = %d, primFCFFlags = %d", static_cast<int>(vlanId), flags);
  return rc;
}

// Joins two driver reads, the port property and the list of firmware versions, into one record.
// The record is cleared first, so a field whose read fails or finds nothing stays zero.
int FC_GetFCoEGeneralInfo(ZUAPI_SDMDevice* device, ZUAPI_FCoEGeneralInfo* info) {
  ProfilerBracket profile("FC_GetFCoEGeneralInfo");
  if (info == nullptr) return kCnaNullArgument;
  std::memset(info, 0, sizeof *info);
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr) return ZUAPI_FUNCTION_NOT_APPLICABLE;
  const int chip = CoreGetKXCType(d);
  if (chip != 15 && chip != 17 && chip != 21 && chip != 26) return ZUAPI_FUNCTION_NOT_APPLICABLE;
  const int handle = static_cast<int>(d->DeviceHandle);
  CNAPORTPROPERTY property{};
  std::uint32_t propertySize = sizeof property;
  SDMGT_STATUS st = SDGetCnaPortData(handle, 0, READ_CNA_GET_ID_DATA, &property, &propertySize);
  TCLILogMessage(100, "FC_GetFCoEGeneralInfo: SDGetCnaPortData(port property) returns %s (0x%x)", SDGetErrorString(st),
                 static_cast<unsigned>(st));
  // The property is copied only after a good read; the version read below is tried either way.
  if (st == SDMGT_NONE) {
    info->VLanId = property.VLanId;
    info->FabricParam = property.FabricParam;
    std::memcpy(info->VNPortMACAddress, property.VNPortMACAddress, sizeof info->VNPortMACAddress);
  }
  // A port property that could not be read stays the answer: the versions
  // read after it do not make its zeros data.
  const SDMGT_STATUS property_status = st;
  auto* list = static_cast<ADAPTERREGIONVERSION*>(CoreZMalloc(static_cast<int>(kCnaVersionListBytes)));
  if (list != nullptr) {
    // Tells the driver how many entries fit, matching the byte size passed beside it.
    list->Length = kCnaVersionEntries;
    std::uint32_t size = kCnaVersionListBytes;
    st = SDGetCnaPortData(handle, 0, READ_ADAPTER_VERSIONS, list, &size);
    // A list too long for the buffer is still used for the entries that did fit.
    if (st != SDMGT_NONE && st != SDMGT_BUFFER_TOO_SMALL) {
      TCLILogMessage(100, "FC_GetFCoEGeneralInfo: SDGetCnaPortData(versions) returns %s (0x%x)", SDGetErrorString(st),
                     static_cast<unsigned>(st));
    } else {
      // Only the entries this buffer holds, whatever Length the driver says.
      for (int i = 0; i < kCnaVersionEntries; ++i) {
        const REGIONVERSION& e = list->RegionVersion[i];
        // Region 0x40 supplies the NicMpi version and 0x45 the EdcPhy version, each only from a
        // nonzero location. With location 0 they are merely logged, like other nonzero regions. If
        // a region appears twice, the later entry overwrites the earlier one.
        if (e.Region == 0x40 && e.Location != 0) cna_running_version(e, info->NicMpiFwVersion);
        else if (e.Region == 0x45 && e.Location != 0) cna_running_version(e, info->EdcPhyFwVersion);
        else if (e.Region != 0)
          TCLILogMessage(100, "FC_GetFCoEGeneralInfo: region 0x%x location %u version %u.%u.%u", e.Region, e.Location,
                         e.Version[0], e.Version[1], e.Version[2]);
      }
    }
    CoreFree(list);
  }
  // A failed property read outranks the version read. When the list could not be allocated, st
  // still holds the property's status.
  return static_cast<int>(property_status != SDMGT_NONE ? property_status : st);
}

// Reads the counters into a work block, lets the engine build and sort its table, then copies
// names and values into rows the host owns. The engine's part runs on global buffers, so two
// reads, or a read and a monitor run, must not overlap.
int FC_GetDCEStatistics(ZUAPI_SDMDevice* device, ZUAPI_DCE_STAT_ENTRY** rows, std::uint32_t* count) {
  ProfilerBracket profile("FC_GetDCEStatistics");
  if (rows == nullptr || count == nullptr) return kCnaNullArgument;
  *count = 0;
  *rows = nullptr;
  SDMDevice* d = GetSDMDevice(device);
  if (d == nullptr || cna_is_virtual(d) || isFCoECNA(d) == 0) {
    FCCNA_DEBUG("FC_GetDCEStatistics returns ZUAPI_FUNCTION_NOT_APPLICABLE");
    return ZUAPI_FUNCTION_NOT_APPLICABLE;
  }
  constexpr int kBlock = static_cast<int>(kCnaStatBlockSize);
  auto* work = static_cast<std::uint8_t*>(CoreZMalloc(kBlock));
  // The globals are assigned without freeing an earlier block, so they must be null on entry,
  // which is how cna_release_stat_buffers leaves them.
  g_pCurrentStatBuffer = static_cast<std::uint8_t*>(CoreZMalloc(kBlock));
  g_pPreviousRateStatBuffer = static_cast<std::uint8_t*>(CoreZMalloc(kBlock));
  g_pBaseLineStatBuffer = static_cast<std::uint8_t*>(CoreZMalloc(kBlock));
  if (work == nullptr || g_pCurrentStatBuffer == nullptr || g_pPreviousRateStatBuffer == nullptr ||
      g_pBaseLineStatBuffer == nullptr) {
    cna_release_stat_buffers(work);
    return kCnaNoMemory;
  }
  const int rc = GetCnaStatisticsInfo(d, work, kCnaStatBlockSize);
  if (rc != 0) {
    FCCNA_ERROR("GetCnaStatisticsInfo() returns sdmResult = %u", static_cast<unsigned>(rc));
    cna_release_stat_buffers(work);
    return rc;
  }
  const int n = GetCnaStatMaxFieldNum(DCE_64BitStatTable.data());
  // The entry count is published together with the sorted table, since SortCnaStatTable takes no
  // arguments and can only work from globals. The same n sizes the host's rows, so the copy loop
  // fits both.
  g_MaxStatEntryNum = n;
  g_pSorted64BitStatTable = static_cast<StatDisplayEntry*>(CoreZMalloc(static_cast<int>(sizeof(StatDisplayEntry)) * n));
  auto* out = static_cast<ZUAPI_DCE_STAT_ENTRY*>(CoreZMalloc(static_cast<int>(sizeof(ZUAPI_DCE_STAT_ENTRY)) * n));
  // The host gets the whole table or nothing.
  if (g_pSorted64BitStatTable == nullptr || out == nullptr) {
    CoreFree(out);
    cna_release_stat_buffers(work);
    return kCnaNoMemory;
  }
  // The order matters: loading fills the table from the work block, sorting arranges it, and only
  // then are the rows copied.
  LoadCnaStatTableStructure(work, kCnaStatBlockSize, DCE_64BitStatTable.data());
  SortCnaStatTable();
  for (int i = 0; i < n; ++i) {
    // A name longer than the row's field is cut and still ends in a null.
    std::snprintf(out[i].Name, sizeof out[i].Name, "%s", g_pSorted64BitStatTable[i].name);
    out[i].Value = g_pSorted64BitStatTable[i].value;
  }
  // Released only now, because the loop above was still reading the sorted table. The rows are a
  // separate block and live on.
  cna_release_stat_buffers(work);
  *rows = out;
  *count = static_cast<std::uint32_t>(n);
  return 0;
}

}  // extern "C"
