/*
 * Declares the C entry points through which a host program manages Fibre Channel and converged
 * adapters: flashing, NVRAM parameters, dumps, statistics, diagnostics, alarms and FCoE settings.
 * Calls name their adapter either by a ZUAPI_SDMDevice pointer or by a handle, sometimes with a
 * port number. Most return an int code and hand data back through pointers, but several
 * diagnostics return a whole record by value or the head of a linked list. The host therefore has
 * to match each result with its own way of release: nothing for records by value, the list
 * functions for lists. Alarm callbacks stay registered until they are unregistered.
 */
#pragma once
// The unified API's Fibre Channel exports: each hands its arguments to the
// Fibre Channel layer (uapi/fc/fc_layer.h) and returns its answer; the file,
// parameter and option-ROM exports turn any failure into 6 with the layer's
// code in the error log.
#include <cstdint>

#include "uapi/exports/fc_records.h"
#include "uapi/zuapi.h"
#include "uapi/zuapi_records.h"
#include "zv/export.h"

extern "C" {

// Flash regions, NVRAM files and HBA parameters.
ZV_EXPORT int ZUAPI_doOptionROMUpdate(ZUAPI_SDMDevice* device, const char* romFileName, int resetFlag);
// A failure in this file group reaches the host as 6 whichever file or region was at fault, so
// only the error log tells two failures apart.
ZV_EXPORT int ZUAPI_UpdateAdapterNVRAMFromFile(ZUAPI_SDMDevice* device, const char* fileName);
ZV_EXPORT int ZUAPI_UpdateAdapterFirmwareTableFromFile(ZUAPI_SDMDevice* device, const char* fileName);
ZV_EXPORT int ZUAPI_UpdateSpecificFlashRegionFromFile(ZUAPI_SDMDevice* device, const char* fileName);
ZV_EXPORT int ZUAPI_UpdateAdapterMpiCfgFromDatFile(ZUAPI_SDMDevice* device, const char* fileName);
ZV_EXPORT int ZUAPI_SaveAdapterSerdesRegionToFile(ZUAPI_SDMDevice* device, const char* fileName);
ZV_EXPORT int ZUAPI_SaveAdapterFirmwareTableToFile(ZUAPI_SDMDevice* device, const char* fileName);
ZV_EXPORT int ZUAPI_SaveAdapterMpiCfgToDatFile(ZUAPI_SDMDevice* device, const char* fileName);
ZV_EXPORT int ZUAPI_SaveSingleAdapterNVRAMToFile(ZUAPI_SDMDevice* device, const char* fileName);
ZV_EXPORT int ZUAPI_RestoreDefaultNVRAM(ZUAPI_SDMDevice* device);
// Judge the read by the return value and not by errorFlags: the flags record travels with the
// call, but no reader looks at it.
ZV_EXPORT int ZUAPI_GetHBAParamsInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params,
                                     ZUAPI_HBAParamsStructErrorFlags* errorFlags, int selector);
ZV_EXPORT int ZUAPI_UpdateHBAParameters(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params);
// The boot pair works on the full ZUAPI_HBAParameters record, so the host must supply all 356
// bytes even when it wants only the boot names and LUNs.
ZV_EXPORT int ZUAPI_GetBootDeviceInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params, int selector);
ZV_EXPORT int ZUAPI_SetBootDeviceInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params);
// The template is picked by number here, while ZUAPI_DoGlobalNVRAMUpdateAll takes a path and no
// device.
ZV_EXPORT int ZUAPI_LoadHBAParametersFromTemplateFile(ZUAPI_SDMDevice* device, int templateSelector);
ZV_EXPORT int ZUAPI_PostVerifyHBAParameter(ZUAPI_SDMDevice* device);
// 3 when the template file does not exist, else the layer's answer.
ZV_EXPORT int ZUAPI_DoGlobalNVRAMUpdateAll(const char* templatePath);

// Dumps and buffers; what the two-step reads allocate the host frees with
// ZUAPI_FreeMem.
ZV_EXPORT int ZUAPI_SDGetFwDump(std::uint32_t handle, std::uint16_t port, std::uint8_t* buffer, std::uint32_t* size);
// Takes a pointer to a pointer where ZUAPI_SDGetFwDump fills the caller's own buffer. The dump is
// allocated for the host, which owes a ZUAPI_FreeMem once it is done with it.
ZV_EXPORT int ZUAPI_SDGetFwDump2(std::uint32_t handle, std::uint16_t port, std::uint8_t** buffer,
                                 std::uint32_t* size);
ZV_EXPORT int ZUAPI_SDGetTraceBuffer(std::uint32_t handle, std::uint8_t** buffer, std::uint32_t* size);

// Statistics, VPD, transceiver, port property, versions, beacon, QoS, boot.
ZV_EXPORT int ZUAPI_RefreshDeviceStats(ZUAPI_SDMDevice* device);
ZV_EXPORT int ZUAPI_ResetDeviceStats(ZUAPI_SDMDevice* device);
// The size goes by pointer, so the call can write a length back as well as read the room offered.
ZV_EXPORT int ZUAPI_GetVpd(std::uint32_t handle, std::uint16_t port, std::uint8_t* buffer, std::uint32_t* size);
// There is no size argument: the host must pass a complete 512-byte record, with room for both
// pages.
ZV_EXPORT int ZUAPI_GetSFPData(ZUAPI_SDMDevice* device, ZUAPI_SFP_DATA* data);
ZV_EXPORT int ZUAPI_GetHbaDevicePortProperty(std::uint32_t handle, std::uint16_t port,
                                             ZUAPI_DEVICEPORTPROPERTY* property);
ZV_EXPORT int ZUAPI_GetFwPreloadTablesVersion(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size);
ZV_EXPORT int ZUAPI_UpdateAdapterBeaconStatus(ZUAPI_SDMDevice* device, int request);
ZV_EXPORT int ZUAPI_GetAdapterBeaconStatus(ZUAPI_SDMDevice* device, std::uint32_t* state);
ZV_EXPORT int ZUAPI_GetAdapterAsicBoardTemperature(ZUAPI_SDMDevice* device, ZUAPI_BoardThermalTemp* temperature);
// An untyped pointer with no size: the compiler cannot check what the host passes, so the caller
// alone answers for its type and room.
ZV_EXPORT int ZUAPI_GetAdapterEDCSettings(ZUAPI_SDMDevice* device, void* settings);
// Needs no device, since it works on a flash image already in memory, bounded by imageSize. It
// fills the same record as ZUAPI_FCGetAdapterVersions, so a host can compare image and adapter
// field by field.
ZV_EXPORT int ZUAPI_FCGetFlashImageVersion(ZUAPI_IMAGEVERSIONS* versions, std::uint8_t* image,
                                           std::uint32_t imageSize);
ZV_EXPORT int ZUAPI_FCGetAdapterVersions(ZUAPI_SDMDevice* device, ZUAPI_IMAGEVERSIONS* versions);
// No length is passed for this variable-length record, so the room behind the pointer must fit the
// number of entries involved.
ZV_EXPORT int ZUAPI_SDGetQoS(ZUAPI_SDMDevice* device, ZUAPI_SDM_QOS_CONFIG* config);
ZV_EXPORT int ZUAPI_SDSetQoS(ZUAPI_SDMDevice* device, ZUAPI_SDM_QOS_CONFIG* config);
ZV_EXPORT int ZUAPI_FCIsConfigureToBootFromSAN(ZUAPI_SDMDevice* device, std::uint8_t* answer);

// Diagnostics.
ZV_EXPORT void ZUAPI_AbortDiagTest(void);
// Each result list has its own release function because the two node types differ and keep their
// link at different offsets. Hand over the head, and only to the function of the matching type.
ZV_EXPORT void ZUAPI_FreeRWBufferTestResultList(ZUAPI_ReadWriteBufferTestResult* list);
ZV_EXPORT void ZUAPI_FreeLinkStatusResultList(ZUAPI_LinkStat* list);
// The 420-byte result comes back by value, so there is no int code to test. The outcome is in the
// record's Status and ResultCode, and there is nothing to free.
ZV_EXPORT ZUAPI_LoopbackTestResult ZUAPI_DiagnosticsLoopBackTest(ZUAPI_SDMDevice* device,
                                                                 ZUAPI_DiagnosticsParameter* params);
ZV_EXPORT int ZUAPI_CheckAdapterDPortOption(ZUAPI_SDMDevice* device);
ZV_EXPORT int ZUAPI_DiagnosticsEchoElsTest(ZUAPI_SDMDevice* device, const char* targetPortName, int count,
                                           int stopOnFailure, std::int16_t addressType,
                                           ZUAPI_ElsEchoTestResult* result);
ZV_EXPORT int ZUAPI_ConfigureAdapterDPortSettings(ZUAPI_SDMDevice* device, std::uint8_t value,
                                                  std::uint8_t portSelection);
// Request and result share one record type, but the result is returned by value, apart from the
// record the request pointer names.
ZV_EXPORT ZUAPI_DiagnosticsDPortTest ZUAPI_DiagnosticDPortTest(ZUAPI_SDMDevice* device,
                                                               ZUAPI_DiagnosticsDPortTest* request);
// The message goes into the caller's own buffer, so messageLength must be its real size in bytes.
// The numeric outcome travels separately through result.
ZV_EXPORT int ZUAPI_DiagnosticsFCPingTest(ZUAPI_SDMDevice* device, const char* target, int count, int flag,
                                          int* result, char* message, int messageLength);
ZV_EXPORT int ZUAPI_DiagnosticsCTCommand(ZUAPI_SDMDevice* device, const char* target, int count, int flag,
                                         int* result, char* message, int messageLength, int commandType);
ZV_EXPORT ZUAPI_ReadWriteBufferTestResult* ZUAPI_DiagnosticsReadWriteBufferTest(ZUAPI_SDMDevice* device,
                                                                                ZUAPI_DiagnosticsParameter* params);
// Returns a parameter record by value, of the same type the loopback and read/write buffer tests
// take by pointer. A host can start from it, change single fields and pass it on.
ZV_EXPORT ZUAPI_DiagnosticsParameter ZUAPI_ResetToDefaultSettings(ZUAPI_SDMDevice* device, int argument);
ZV_EXPORT ZUAPI_LinkStat* ZUAPI_GetLinkStatus(ZUAPI_SDMDevice* device);

// Alarm callbacks: 0, 2 (null or not registered), -1 (all 32 slots taken).
ZV_EXPORT int ZUAPI_RegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK callback);
// Pass the same function pointer that was registered; any other gives 2. Neither call takes a
// device, so a registration is not tied to one adapter.
ZV_EXPORT int ZUAPI_UnRegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK callback);

// Converged ports and FCoE.
ZV_EXPORT int ZUAPI_GetDCBXParams(ZUAPI_SDMDevice* device, std::uint8_t** buffer, std::uint32_t* size);
// Returns one byte, not an int. A host that declares it as int may read undefined upper bits of
// the return register.
ZV_EXPORT std::uint8_t ZUAPI_CheckBirchPersonalityChangeOption(ZUAPI_SDMDevice* device);
ZV_EXPORT int ZUAPI_GetPersonalityType(ZUAPI_SDMDevice* device, std::uint8_t* featureArea);
ZV_EXPORT int ZUAPI_ChangePersonalityType(ZUAPI_SDMDevice* device, std::uint8_t personality);
ZV_EXPORT int ZUAPI_GetMpiConfigTableParams(ZUAPI_SDMDevice* device, ZUAPI_DataCenterBridgingParams* params);
ZV_EXPORT int ZUAPI_GetDCEStatistics(ZUAPI_SDMDevice* device, ZUAPI_DCE_STAT_ENTRY** rows, std::uint32_t* count);
ZV_EXPORT int ZUAPI_GetFCFPrimVLANConfig(ZUAPI_SDMDevice* device, std::uint32_t* vlanId, std::uint8_t* flags);
// Takes VLAN ID and flags together. To change just one, read both with ZUAPI_GetFCFPrimVLANConfig
// first and pass the other back unchanged.
ZV_EXPORT int ZUAPI_SetFCFPrimVLANConfig(ZUAPI_SDMDevice* device, std::uint32_t vlanId, std::uint8_t flags);
ZV_EXPORT int ZUAPI_GetFCoEGeneralInfo(ZUAPI_SDMDevice* device, ZUAPI_FCoEGeneralInfo* info);

// I2C VPD, EDC chip, FEC and BB-credit recovery.
ZV_EXPORT int ZUAPI_GetUUIDFromI2CVPD(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size);
// The two texts have separate pointers and sizes, so each must be handled with its own length.
ZV_EXPORT int ZUAPI_GetEDCChipsetVersion(ZUAPI_SDMDevice* device, std::uint16_t i2cAddress, char** textA,
                                         std::uint32_t* sizeA, char** textB, std::uint32_t* sizeB);
ZV_EXPORT int ZUAPI_GetAdapterEDCChipsetStatus(ZUAPI_SDMDevice* device, std::uint16_t i2cAddress,
                                               std::uint8_t** buffer, std::uint32_t* size);
ZV_EXPORT int ZUAPI_GetMBIVersionString(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size);
ZV_EXPORT int ZUAPI_FCGetFECSupportInfo(ZUAPI_SDMDevice* device, std::uint32_t* option);
ZV_EXPORT int ZUAPI_FCSetFECSupportInfo(ZUAPI_SDMDevice* device, std::uint32_t option);
ZV_EXPORT int ZUAPI_FCGetBBCSupportInfo(ZUAPI_SDMDevice* device, std::uint8_t* option, std::uint8_t* configured);
ZV_EXPORT int ZUAPI_FCSetBBCSupportInfo(ZUAPI_SDMDevice* device, std::uint8_t option, std::uint8_t configured);

}  // extern "C"
