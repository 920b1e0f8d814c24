// The unified API's Fibre Channel exports. Each brackets its work with
// profiler lines under its own name and forwards to the Fibre Channel layer;
// the file, parameter and option-ROM exports map failures for the host (see
// export_support.h), and the option-ROM update counts as a flash update so
// the change poller stays quiet while it writes.
#include "uapi/exports/fc_exports.h"

#include "core/logmessage2.h"
#include "uapi/exports/export_support.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"

// A macro, so `__LINE__` expands where it is used and the log carries the line of the export
// itself. Lines written by `mapped` and `map_failure` carry the tag "ZUAPI" and a line number in
// export_support.h instead, so for those only the function name in the text identifies the export
// or layer call.
#define FCEXP_DEBUG(...) LogDebug("FCExports", __LINE__, __VA_ARGS__)
#define FCEXP_ERROR(...) LogError("FCExports", __LINE__, __VA_ARGS__)

using zuapi_export::FlashUpdate;
using zuapi_export::Profile;
using zuapi_export::file_exists;
using zuapi_export::map_failure;
using zuapi_export::mapped;
using zuapi_export::mapped_with_file;

extern "C" {

// ---- Flash regions, NVRAM files and HBA parameters ----

int ZUAPI_doOptionROMUpdate(ZUAPI_SDMDevice* device, const char* romFileName, int resetFlag) {
  // Declared before `busy` and so destroyed after it: the flash count has already dropped when the
  // profiler bracket closes.
  Profile profile(__func__);
  // Held to the end of the function, so the count covers the file check, the layer call and the
  // failure logging, and both returns below release it. A missing file raises and lowers it too.
  FlashUpdate busy;
  int rc = zuapi_export::kFileMissing;
  if (file_exists(romFileName)) {
    // The debug lines are written out here because `mapped` would turn every nonzero result into 6
    // before the rejected-image code could be tested below.
    FCEXP_DEBUG("ZUAPI_doOptionROMUpdate(): Before calling FC_doOptionROMUpdate()");
    rc = FC_doOptionROMUpdate(device, romFileName, resetFlag);
    FCEXP_DEBUG("ZUAPI_doOptionROMUpdate(): After calling FC_doOptionROMUpdate()");
  }
  // The host tells a rejected image from other failures by this code.
  if (rc == ZUAPI_UPDATE_ERROR_VALIDATE_FLASH_IMAGE_COMPONENTS) {
    FCEXP_ERROR(
        "ZUAPI_doOptionROMUpdate() call failed, return code as ZUAPI_UPDATE_ERROR_VALIDATE_FLASH_IMAGE_COMPONENTS = %d",
        rc);
    // Must come before the mapping, which would replace this code with 6.
    return rc;
  }
  // Logs under the export's own name, where `mapped` uses the layer's. A missing file arrives here
  // as 3, is logged as "ZUAPI_doOptionROMUpdate() failed with error code = 3" and returns 6; 0
  // passes through without a log line.
  return map_failure("ZUAPI_doOptionROMUpdate", rc);
}

// A null or missing `fileName` never reaches the layer: 3 is logged against
// FC_UpdateAdapterNVRAMFromFile, no before/after lines appear, and the host gets 6. A layer
// failure also gives 6, so only the error log tells the two apart.
int ZUAPI_UpdateAdapterNVRAMFromFile(ZUAPI_SDMDevice* device, const char* fileName) {
  Profile profile(__func__);
  // `__func__` is evaluated here, in the export's body; inside the lambda it would name the
  // lambda's call operator. The lambda may capture the parameters by reference because it runs
  // before this call returns.
  return mapped_with_file(__func__, "FC_UpdateAdapterNVRAMFromFile", true, fileName,
                          [&] { return FC_UpdateAdapterNVRAMFromFile(device, fileName); });
}

int ZUAPI_UpdateAdapterFirmwareTableFromFile(ZUAPI_SDMDevice* device, const char* fileName) {
  Profile profile(__func__);
  return mapped_with_file(__func__, "FC_UpdateAdapterFirmwareTableFromFile", true, fileName,
                          [&] { return FC_UpdateAdapterFirmwareTableFromFile(device, fileName); });
}

// The region is not an argument: the layer gets only the device and the file name, so a caller has
// no separate way to say which region it means.
int ZUAPI_UpdateSpecificFlashRegionFromFile(ZUAPI_SDMDevice* device, const char* fileName) {
  Profile profile(__func__);
  return mapped_with_file(__func__, "FC_UpdateSpecificFlashRegionFromFile", true, fileName,
                          [&] { return FC_UpdateSpecificFlashRegionFromFile(device, fileName); });
}

int ZUAPI_UpdateAdapterMpiCfgFromDatFile(ZUAPI_SDMDevice* device, const char* fileName) {
  Profile profile(__func__);
  return mapped_with_file(__func__, "FC_UpdateAdapterMpiCfgFromDatFile", true, fileName,
                          [&] { return FC_UpdateAdapterMpiCfgFromDatFile(device, fileName); });
}

// The file is the output here, so it need not exist and there is no existence check; a null name
// goes on to the layer as it is. With the debug lines off, a successful save logs nothing beyond
// the profiler bracket, while a failure is still logged and becomes 6.
int ZUAPI_SaveAdapterSerdesRegionToFile(ZUAPI_SDMDevice* device, const char* fileName) {
  Profile profile(__func__);
  return mapped(__func__, "FC_SaveAdapterSerdesRegionToFile", false,
                [&] { return FC_SaveAdapterSerdesRegionToFile(device, fileName); });
}

int ZUAPI_SaveAdapterFirmwareTableToFile(ZUAPI_SDMDevice* device, const char* fileName) {
  Profile profile(__func__);
  return mapped(__func__, "FC_SaveAdapterFirmwareTableToFile", false,
                [&] { return FC_SaveAdapterFirmwareTableToFile(device, fileName); });
}

int ZUAPI_SaveAdapterMpiCfgToDatFile(ZUAPI_SDMDevice* device, const char* fileName) {
  Profile profile(__func__);
  return mapped(__func__, "FC_SaveAdapterMpiCfgToDatFile", false,
                [&] { return FC_SaveAdapterMpiCfgToDatFile(device, fileName); });
}

int ZUAPI_SaveSingleAdapterNVRAMToFile(ZUAPI_SDMDevice* device, const char* fileName) {
  Profile profile(__func__);
  return mapped(__func__, "FC_SaveSingleAdapterNVRAMToFile", false,
                [&] { return FC_SaveSingleAdapterNVRAMToFile(device, fileName); });
}

// Needs no file, so it goes straight to `mapped`, with the debug lines on.
int ZUAPI_RestoreDefaultNVRAM(ZUAPI_SDMDevice* device) {
  Profile profile(__func__);
  return mapped(__func__, "FC_RestoreDefaultNVRAM", true, [&] { return FC_RestoreDefaultNVRAM(device); });
}

// `params` and `errorFlags` go to the layer untouched, and the mapping changes only the return
// value. On 6 the layer's own code is in the error log, not in the result.
int ZUAPI_GetHBAParamsInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params,
                           ZUAPI_HBAParamsStructErrorFlags* errorFlags, int selector) {
  Profile profile(__func__);
  return mapped(__func__, "FC_GetHBAParamsInfo", true,
                [&] { return FC_GetHBAParamsInfo(device, params, errorFlags, selector); });
}

int ZUAPI_UpdateHBAParameters(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params) {
  Profile profile(__func__);
  return mapped(__func__, "FC_UpdateHBAParameters", true, [&] { return FC_UpdateHBAParameters(device, params); });
}

int ZUAPI_GetBootDeviceInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params, int selector) {
  Profile profile(__func__);
  return mapped(__func__, "FC_GetBootDeviceInfo", true,
                [&] { return FC_GetBootDeviceInfo(device, params, selector); });
}

int ZUAPI_SetBootDeviceInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params) {
  Profile profile(__func__);
  return mapped(__func__, "FC_SetBootDeviceInfo", true, [&] { return FC_SetBootDeviceInfo(device, params); });
}

// The template is picked by number, not by path, so there is no file check here; a selector the
// layer refuses comes back as 6 like any other failure.
int ZUAPI_LoadHBAParametersFromTemplateFile(ZUAPI_SDMDevice* device, int templateSelector) {
  Profile profile(__func__);
  return mapped(__func__, "FC_LoadHBAParametersFromTemplateFile", true,
                [&] { return FC_LoadHBAParametersFromTemplateFile(device, templateSelector); });
}

int ZUAPI_PostVerifyHBAParameter(ZUAPI_SDMDevice* device) {
  Profile profile(__func__);
  return mapped(__func__, "FC_PostVerifyHBAParameter", true, [&] { return FC_PostVerifyHBAParameter(device); });
}

// Unlike the file updates above, this one is not mapped: a null or missing template returns 3
// itself, the layer's codes come back as they are, and neither is logged here. A host must not
// expect 6 from it.
int ZUAPI_DoGlobalNVRAMUpdateAll(const char* templatePath) {
  Profile profile(__func__);
  if (!file_exists(templatePath)) return zuapi_export::kFileMissing;
  return FC_DoGlobalNVRAMUpdateAll(templatePath);
}

// ---- Dumps and buffers ----

int ZUAPI_SDGetFwDump(std::uint32_t handle, std::uint16_t port, std::uint8_t* buffer, std::uint32_t* size) {
  Profile profile(__func__);
  return FC_SDGetFwDump(handle, port, buffer, size);
}

// Takes the address of a pointer, so the layer can set the caller's pointer. The export neither
// allocates nor frees the buffer.
int ZUAPI_SDGetFwDump2(std::uint32_t handle, std::uint16_t port, std::uint8_t** buffer, std::uint32_t* size) {
  Profile profile(__func__);
  return FC_SDGetFwDump2(handle, port, buffer, size);
}

int ZUAPI_SDGetTraceBuffer(std::uint32_t handle, std::uint8_t** buffer, std::uint32_t* size) {
  Profile profile(__func__);
  return FC_SDGetTraceBuffer(handle, buffer, size);
}

// ---- Statistics, VPD, transceiver, port property, versions, beacon, QoS ----

int ZUAPI_RefreshDeviceStats(ZUAPI_SDMDevice* device) {
  Profile profile(__func__);
  return FC_RefreshDeviceStats(device);
}

int ZUAPI_ResetDeviceStats(ZUAPI_SDMDevice* device) {
  Profile profile(__func__);
  return FC_ResetDeviceStats(device);
}

// Test the result against zero, not for being positive: if the status word is 32 bits unsigned,
// one with its top bit set turns negative, so 0x80000001 would read as -2147483647.
int ZUAPI_GetVpd(std::uint32_t handle, std::uint16_t port, std::uint8_t* buffer, std::uint32_t* size) {
  Profile profile(__func__);
  // The layer answers the device-management status word; the host reads it
  // as the signed result every export gives.
  return static_cast<int>(FC_GetVpd(handle, port, buffer, size));
}

int ZUAPI_GetSFPData(ZUAPI_SDMDevice* device, ZUAPI_SFP_DATA* data) {
  Profile profile(__func__);
  return FC_GetSFPData(device, data);
}

int ZUAPI_GetHbaDevicePortProperty(std::uint32_t handle, std::uint16_t port, ZUAPI_DEVICEPORTPROPERTY* property) {
  Profile profile(__func__);
  return FC_GetHbaDevicePortProperty(handle, port, property);
}

int ZUAPI_GetFwPreloadTablesVersion(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size) {
  Profile profile(__func__);
  return FC_GetFwPreloadTablesVersion(device, text, size);
}

int ZUAPI_UpdateAdapterBeaconStatus(ZUAPI_SDMDevice* device, int request) {
  Profile profile(__func__);
  return FC_UpdateAdapterBeaconStatus(device, request);
}

int ZUAPI_GetAdapterBeaconStatus(ZUAPI_SDMDevice* device, std::uint32_t* state) {
  Profile profile(__func__);
  return FC_GetAdapterBeaconStatus(device, state);
}

int ZUAPI_GetAdapterAsicBoardTemperature(ZUAPI_SDMDevice* device, ZUAPI_BoardThermalTemp* temperature) {
  Profile profile(__func__);
  return FC_GetAdapterAsicBoardTemperature(device, temperature);
}

// `settings` is untyped and no size goes with it, so neither the compiler nor this export can
// catch a wrong structure; the caller must pass the layout the layer expects.
int ZUAPI_GetAdapterEDCSettings(ZUAPI_SDMDevice* device, void* settings) {
  Profile profile(__func__);
  return FC_GetAdapterEDCSettings(device, settings);
}

// Works on an image in memory and takes no device. `imageSize` is the only bound the layer is
// given, so it must match the buffer.
int ZUAPI_FCGetFlashImageVersion(ZUAPI_IMAGEVERSIONS* versions, std::uint8_t* image, std::uint32_t imageSize) {
  Profile profile(__func__);
  return FC_GetFlashImageVersion(versions, image, imageSize);
}

int ZUAPI_FCGetAdapterVersions(ZUAPI_SDMDevice* device, ZUAPI_IMAGEVERSIONS* versions) {
  Profile profile(__func__);
  return FC_GetAdapterVersions(device, versions);
}

int ZUAPI_SDGetQoS(ZUAPI_SDMDevice* device, ZUAPI_SDM_QOS_CONFIG* config) {
  Profile profile(__func__);
  return FC_SDGetQoS(device, config);
}

int ZUAPI_SDSetQoS(ZUAPI_SDMDevice* device, ZUAPI_SDM_QOS_CONFIG* config) {
  Profile profile(__func__);
  return FC_SDSetQoS(device, config);
}

// The yes or no comes through `answer`; the return value is the layer's result code and must not
// be read as the answer.
int ZUAPI_FCIsConfigureToBootFromSAN(ZUAPI_SDMDevice* device, std::uint8_t* answer) {
  Profile profile(__func__);
  return FC_IsConfigureToBootFromSAN(device, answer);
}

// ---- Diagnostics ----

void ZUAPI_AbortDiagTest(void) {
  Profile profile(__func__);
  FC_AbortDiagTest();
}

// Counterpart of ZUAPI_DiagnosticsReadWriteBufferTest, which returns the layer's list pointer
// unchanged. Give such a list back here, so that the layer releases what it handed out, not the
// host's own allocator.
void ZUAPI_FreeRWBufferTestResultList(ZUAPI_ReadWriteBufferTestResult* list) {
  Profile profile(__func__);
  FC_FreeRWBufferTestResultList(list);
}

// The same pairing for the list from ZUAPI_GetLinkStatus; the two list types differ, so the free
// calls are not interchangeable.
void ZUAPI_FreeLinkStatusResultList(ZUAPI_LinkStat* list) {
  Profile profile(__func__);
  FC_FreeLinkStatusResultList(list);
}

// The result structure is returned by value and there is no separate status code, so a failure can
// show only in its fields.
ZUAPI_LoopbackTestResult ZUAPI_DiagnosticsLoopBackTest(ZUAPI_SDMDevice* device, ZUAPI_DiagnosticsParameter* params) {
  Profile profile(__func__);
  return FC_DiagnosticsLoopBackTest(device, params);
}

int ZUAPI_CheckAdapterDPortOption(ZUAPI_SDMDevice* device) {
  Profile profile(__func__);
  return FC_CheckAdapterDPortOption(device);
}

int ZUAPI_DiagnosticsEchoElsTest(ZUAPI_SDMDevice* device, const char* targetPortName, int count, int stopOnFailure,
                                 std::int16_t addressType, ZUAPI_ElsEchoTestResult* result) {
  Profile profile(__func__);
  return FC_DiagnosticsEchoElsTest(device, targetPortName, count, stopOnFailure, addressType, result);
}

int ZUAPI_ConfigureAdapterDPortSettings(ZUAPI_SDMDevice* device, std::uint8_t value, std::uint8_t portSelection) {
  Profile profile(__func__);
  return FC_ConfigureAdapterDPortSettings(device, value, portSelection);
}

// Request and result share one type but are separate objects: the caller must keep the returned
// copy and not assume that `*request` was updated. The exported name has "Diagnostic" where the
// layer's has "Diagnostics"; with C linkage that spelling is the symbol hosts link to.
ZUAPI_DiagnosticsDPortTest ZUAPI_DiagnosticDPortTest(ZUAPI_SDMDevice* device, ZUAPI_DiagnosticsDPortTest* request) {
  Profile profile(__func__);
  return FC_DiagnosticsDPortTest(device, request);
}

// Reports in three places: the return value, `*result` and the text in `message`. `messageLength`
// is forwarded as given, so it must be the true size of the caller's buffer.
int ZUAPI_DiagnosticsFCPingTest(ZUAPI_SDMDevice* device, const char* target, int count, int flag, int* result,
                                char* message, int messageLength) {
  Profile profile(__func__);
  return FC_DiagnosticsFCPingTest(device, target, count, flag, result, message, messageLength);
}

// Same contract as the ping export, with `commandType` added at the end.
int ZUAPI_DiagnosticsCTCommand(ZUAPI_SDMDevice* device, const char* target, int count, int flag, int* result,
                               char* message, int messageLength, int commandType) {
  Profile profile(__func__);
  return FC_DiagnosticsCTCommand(device, target, count, flag, result, message, messageLength, commandType);
}

// Hands back the head of a list and no status code. The caller owes it a call to
// ZUAPI_FreeRWBufferTestResultList.
ZUAPI_ReadWriteBufferTestResult* ZUAPI_DiagnosticsReadWriteBufferTest(ZUAPI_SDMDevice* device,
                                                                      ZUAPI_DiagnosticsParameter* params) {
  Profile profile(__func__);
  return FC_DiagnosticsReadWriteBufferTest(device, params);
}

ZUAPI_DiagnosticsParameter ZUAPI_ResetToDefaultSettings(ZUAPI_SDMDevice* device, int argument) {
  Profile profile(__func__);
  return FC_ResetToDefaultSettings(device, argument);
}

ZUAPI_LinkStat* ZUAPI_GetLinkStatus(ZUAPI_SDMDevice* device) {
  Profile profile(__func__);
  return FC_GetLinkStatus(device);
}

// ---- Alarm callbacks ----

int ZUAPI_RegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK callback) {
  Profile profile(__func__);
  return FC_RegisterAlarmNotificationCallback(callback);
}

int ZUAPI_UnRegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK callback) {
  Profile profile(__func__);
  return FC_UnRegisterAlarmNotificationCallback(callback);
}

// ---- Converged ports and FCoE ----

int ZUAPI_GetDCBXParams(ZUAPI_SDMDevice* device, std::uint8_t** buffer, std::uint32_t* size) {
  Profile profile(__func__);
  return FC_GetDCBXParams(device, buffer, size);
}

// Returns an unsigned byte, not the int result code of its neighbours, so a negative error code
// cannot come through it.
std::uint8_t ZUAPI_CheckBirchPersonalityChangeOption(ZUAPI_SDMDevice* device) {
  Profile profile(__func__);
  return FC_CheckBirchPersonalityChangeOption(device);
}

int ZUAPI_GetPersonalityType(ZUAPI_SDMDevice* device, std::uint8_t* featureArea) {
  Profile profile(__func__);
  return FC_GetPersonalityType(device, featureArea);
}

int ZUAPI_ChangePersonalityType(ZUAPI_SDMDevice* device, std::uint8_t personality) {
  Profile profile(__func__);
  return FC_ChangePersonalityType(device, personality);
}

int ZUAPI_GetMpiConfigTableParams(ZUAPI_SDMDevice* device, ZUAPI_DataCenterBridgingParams* params) {
  Profile profile(__func__);
  return FC_GetMpiConfigTableParams(device, params);
}

// `rows` and `count` are both outputs: the layer can point the caller at an array and say how many
// entries it has. Nothing is copied here.
int ZUAPI_GetDCEStatistics(ZUAPI_SDMDevice* device, ZUAPI_DCE_STAT_ENTRY** rows, std::uint32_t* count) {
  Profile profile(__func__);
  return FC_GetDCEStatistics(device, rows, count);
}

int ZUAPI_GetFCFPrimVLANConfig(ZUAPI_SDMDevice* device, std::uint32_t* vlanId, std::uint8_t* flags) {
  Profile profile(__func__);
  return FC_GetFCFPrimVLANConfig(device, vlanId, flags);
}

// Takes by value the same two fields, of the same widths, that the get call returns through
// pointers, so a caller can read both, change one and write both back.
int ZUAPI_SetFCFPrimVLANConfig(ZUAPI_SDMDevice* device, std::uint32_t vlanId, std::uint8_t flags) {
  Profile profile(__func__);
  return FC_SetFCFPrimVLANConfig(device, vlanId, flags);
}

int ZUAPI_GetFCoEGeneralInfo(ZUAPI_SDMDevice* device, ZUAPI_FCoEGeneralInfo* info) {
  Profile profile(__func__);
  return FC_GetFCoEGeneralInfo(device, info);
}

// ---- I2C VPD, EDC chip, FEC and BB-credit recovery ----

int ZUAPI_GetUUIDFromI2CVPD(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size) {
  Profile profile(__func__);
  return FC_GetUUIDFromI2CVPD(device, text, size);
}

// Two independent text and size pairs; keep A and B in order, since their types are identical and
// the compiler would not notice a swap.
int ZUAPI_GetEDCChipsetVersion(ZUAPI_SDMDevice* device, std::uint16_t i2cAddress, char** textA,
                               std::uint32_t* sizeA, char** textB, std::uint32_t* sizeB) {
  Profile profile(__func__);
  return FC_GetEDCChipsetVersion(device, i2cAddress, textA, sizeA, textB, sizeB);
}

int ZUAPI_GetAdapterEDCChipsetStatus(ZUAPI_SDMDevice* device, std::uint16_t i2cAddress, std::uint8_t** buffer,
                                     std::uint32_t* size) {
  Profile profile(__func__);
  return FC_GetAdapterEDCChipsetStatus(device, i2cAddress, buffer, size);
}

int ZUAPI_GetMBIVersionString(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size) {
  Profile profile(__func__);
  return FC_GetMBIVersionString(device, text, size);
}

int ZUAPI_FCGetFECSupportInfo(ZUAPI_SDMDevice* device, std::uint32_t* option) {
  Profile profile(__func__);
  return FC_GetFECSupportInfo(device, option);
}

// The option is 32 bits wide here but 8 bits in the BB-credit pair below, so a variable shared
// between the two get calls would not match both pointer types.
int ZUAPI_FCSetFECSupportInfo(ZUAPI_SDMDevice* device, std::uint32_t option) {
  Profile profile(__func__);
  return FC_SetFECSupportInfo(device, option);
}

int ZUAPI_FCGetBBCSupportInfo(ZUAPI_SDMDevice* device, std::uint8_t* option, std::uint8_t* configured) {
  Profile profile(__func__);
  return FC_GetBBCSupportInfo(device, option, configured);
}

// `option` and `configured` are both bytes, so swapped arguments would compile; the order matches
// the get call above.
int ZUAPI_FCSetBBCSupportInfo(ZUAPI_SDMDevice* device, std::uint8_t option, std::uint8_t configured) {
  Profile profile(__func__);
  return FC_SetBBCSupportInfo(device, option, configured);
}

}  // extern "C"
