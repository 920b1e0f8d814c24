#pragma once
// The Fibre Channel layer's operations that the exports forward to. A port
// is named by the host's copy of its device record (the layer finds the live
// device by node and port WWN); the SD-named wrappers, the VPD and the port
// property read take that copy's DeviceHandle instead.
#include <cstdint>

#include "uapi/exports/fc_records.h"
#include "uapi/zuapi.h"
#include "uapi/zuapi_records.h"

struct SDMDevice;

extern "C" {

// The engine's device with the copy's node and port WWN, the first in list
// order; null when none (or no copy, or no list).
SDMDevice* GetSDMDevice(ZUAPI_SDMDevice* device);

// Flash regions, NVRAM files and HBA parameters.
int FC_doOptionROMUpdate(ZUAPI_SDMDevice* device, const char* romFileName, int resetFlag);
int FC_UpdateAdapterNVRAMFromFile(ZUAPI_SDMDevice* device, const char* fileName);
int FC_UpdateAdapterFirmwareTableFromFile(ZUAPI_SDMDevice* device, const char* fileName);
int FC_UpdateSpecificFlashRegionFromFile(ZUAPI_SDMDevice* device, const char* fileName);
int FC_UpdateAdapterMpiCfgFromDatFile(ZUAPI_SDMDevice* device, const char* fileName);
int FC_SaveAdapterSerdesRegionToFile(ZUAPI_SDMDevice* device, const char* fileName);
int FC_SaveAdapterFirmwareTableToFile(ZUAPI_SDMDevice* device, const char* fileName);
int FC_SaveAdapterMpiCfgToDatFile(ZUAPI_SDMDevice* device, const char* fileName);
int FC_SaveSingleAdapterNVRAMToFile(ZUAPI_SDMDevice* device, const char* fileName);
int FC_RestoreDefaultNVRAM(ZUAPI_SDMDevice* device);
// selector: 0 the initial NVRAM image, 1 the current one.
int FC_GetHBAParamsInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params,
                        ZUAPI_HBAParamsStructErrorFlags* errorFlags, int selector);
int FC_UpdateHBAParameters(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params);
int FC_GetBootDeviceInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params, int selector);
int FC_SetBootDeviceInfo(ZUAPI_SDMDevice* device, ZUAPI_HBAParameters* params);
int FC_LoadHBAParametersFromTemplateFile(ZUAPI_SDMDevice* device, int templateSelector);
int FC_PostVerifyHBAParameter(ZUAPI_SDMDevice* device);
int FC_DoGlobalNVRAMUpdateAll(const char* templatePath);

// Dumps and buffers; the two-step reads allocate what the host frees.
int FC_SDGetFwDump(std::uint32_t handle, std::uint16_t port, std::uint8_t* buffer, std::uint32_t* size);
int FC_SDGetFwDump2(std::uint32_t handle, std::uint16_t port, std::uint8_t** buffer, std::uint32_t* size);
int FC_SDGetTraceBuffer(std::uint32_t handle, std::uint8_t** buffer, std::uint32_t* size);

// Statistics, transceiver, port property, versions, beacon, QoS and boot.
int FC_RefreshDeviceStats(ZUAPI_SDMDevice* device);
int FC_ResetDeviceStats(ZUAPI_SDMDevice* device);
int FC_GetSFPData(ZUAPI_SDMDevice* device, ZUAPI_SFP_DATA* data);
int FC_GetHbaDevicePortProperty(std::uint32_t handle, std::uint16_t port, ZUAPI_DEVICEPORTPROPERTY* property);
int FC_GetFwPreloadTablesVersion(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size);
// request: 1 on, 2 no change, anything else off.
std::uint32_t FC_GetOSBeaconDefine(int request);
int FC_UpdateAdapterBeaconStatus(ZUAPI_SDMDevice* device, int request);
int FC_GetAdapterBeaconStatus(ZUAPI_SDMDevice* device, std::uint32_t* state);
int FC_GetAdapterAsicBoardTemperature(ZUAPI_SDMDevice* device, ZUAPI_BoardThermalTemp* temperature);
// The engine's EDC settings record, passed through.
int FC_GetAdapterEDCSettings(ZUAPI_SDMDevice* device, void* settings);
int FC_GetFlashImageVersion(ZUAPI_IMAGEVERSIONS* versions, std::uint8_t* image, std::uint32_t imageSize);
int FC_GetAdapterVersions(ZUAPI_SDMDevice* device, ZUAPI_IMAGEVERSIONS* versions);
int FC_SDGetQoS(ZUAPI_SDMDevice* device, ZUAPI_SDM_QOS_CONFIG* config);
int FC_SDSetQoS(ZUAPI_SDMDevice* device, ZUAPI_SDM_QOS_CONFIG* config);
int FC_IsConfigureToBootFromSAN(ZUAPI_SDMDevice* device, std::uint8_t* answer);

// Diagnostics; a running test stops when FC_AbortDiagTest asks it to.
void FC_AbortDiagTest(void);
void FC_FreeRWBufferTestResultList(ZUAPI_ReadWriteBufferTestResult* list);
void FC_FreeLinkStatusResultList(ZUAPI_LinkStat* list);
ZUAPI_LoopbackTestResult FC_DiagnosticsLoopBackTest(ZUAPI_SDMDevice* device, ZUAPI_DiagnosticsParameter* params);
int FC_CheckAdapterDPortOption(ZUAPI_SDMDevice* device);
int FC_ConfigureAdapterDPortSettings(ZUAPI_SDMDevice* device, std::uint8_t value, std::uint8_t portSelection);
ZUAPI_DiagnosticsDPortTest FC_DiagnosticsDPortTest(ZUAPI_SDMDevice* device, ZUAPI_DiagnosticsDPortTest* request);
int FC_DiagnosticsFCPingTest(ZUAPI_SDMDevice* device, const char* target, int count, int flag, int* result,
                             char* message, int messageLength);
int FC_DiagnosticsCTCommand(ZUAPI_SDMDevice* device, const char* target, int count, int flag, int* result,
                            char* message, int messageLength, int commandType);
// addressType: 1 node name, 2 port name.
int FC_DiagnosticsEchoElsTest(ZUAPI_SDMDevice* device, const char* targetPortName, int count, int stopOnFailure,
                              std::int16_t addressType, ZUAPI_ElsEchoTestResult* result);
ZUAPI_ReadWriteBufferTestResult* FC_DiagnosticsReadWriteBufferTest(ZUAPI_SDMDevice* device,
                                                                  ZUAPI_DiagnosticsParameter* params);
ZUAPI_DiagnosticsParameter FC_ResetToDefaultSettings(ZUAPI_SDMDevice* device, int argument);
ZUAPI_LinkStat* FC_GetLinkStatus(ZUAPI_SDMDevice* device);

// Alarm callbacks (32 slots), the alarms the core raises and the poll of
// the Fibre Channel events that may raise them.
int FC_RegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK callback);
int FC_UnRegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK callback);
int FC_GenerateHostNotificationAlarm(int number, int code, int value, const char* text);
void FC_CorePollForAEN(void);

// Converged ports and FCoE.
int FC_GetDCBXParams(ZUAPI_SDMDevice* device, std::uint8_t** buffer, std::uint32_t* size);
std::uint8_t FC_CheckBirchPersonalityChangeOption(ZUAPI_SDMDevice* device);
int FC_GetPersonalityType(ZUAPI_SDMDevice* device, std::uint8_t* featureArea);
int FC_ChangePersonalityType(ZUAPI_SDMDevice* device, std::uint8_t personality);
int FC_GetMpiConfigTableParams(ZUAPI_SDMDevice* device, ZUAPI_DataCenterBridgingParams* params);
int FC_GetDCEStatistics(ZUAPI_SDMDevice* device, ZUAPI_DCE_STAT_ENTRY** rows, std::uint32_t* count);
int FC_GetFCFPrimVLANConfig(ZUAPI_SDMDevice* device, std::uint32_t* vlanId, std::uint8_t* flags);
int FC_SetFCFPrimVLANConfig(ZUAPI_SDMDevice* device, std::uint32_t vlanId, std::uint8_t flags);
int FC_GetFCoEGeneralInfo(ZUAPI_SDMDevice* device, ZUAPI_FCoEGeneralInfo* info);

// I2C VPD, EDC chip, FEC and BB-credit recovery.
int FC_GetUUIDFromI2CVPD(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size);
int FC_GetEDCChipsetVersion(ZUAPI_SDMDevice* device, std::uint16_t i2cAddress, char** textA, std::uint32_t* sizeA,
                            char** textB, std::uint32_t* sizeB);
int FC_GetAdapterEDCChipsetStatus(ZUAPI_SDMDevice* device, std::uint16_t i2cAddress, std::uint8_t** buffer,
                                  std::uint32_t* size);
int FC_GetMBIVersionString(ZUAPI_SDMDevice* device, char** text, std::uint32_t* size);
int FC_GetFECSupportInfo(ZUAPI_SDMDevice* device, std::uint32_t* option);
int FC_SetFECSupportInfo(ZUAPI_SDMDevice* device, std::uint32_t option);
int FC_GetBBCSupportInfo(ZUAPI_SDMDevice* device, std::uint8_t* option, std::uint8_t* configured);
int FC_SetBBCSupportInfo(ZUAPI_SDMDevice* device, std::uint8_t option, std::uint8_t configured);
// Two hexadecimal digits of text per byte into out[*position + i] for i below
// n, advancing *position; 1 when all convert and *position ends within limit.
int fillHexValue(int n, const char* text, std::uint8_t* out, int* position, int limit);

}  // extern "C"
