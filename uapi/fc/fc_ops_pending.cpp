// Stand-ins for the Fibre Channel layer's file, parameter, dump, statistics,
// version, beacon, QoS and boot operations: each answers "not applicable"
// (fc_pending.h), never success, and touches nothing it is given.
// TODO(pending): the layer's operations unit replaces this file.
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_pending.h"

extern "C" {

// Gives the layer's exported operations a body that only reports the call. Each passes its own
// name through __func__ to fc_pending::answer, which records the name, counts the call, runs the
// hook if one is set and then returns the current answer. The parameters are unnamed because none
// is read. The answer is one shared value, so changing it with set_answer changes what all the
// operations returning a status give back.
int FC_doOptionROMUpdate(ZUAPI_SDMDevice*, const char*, int) { return fc_pending::answer(__func__); }
int FC_UpdateAdapterNVRAMFromFile(ZUAPI_SDMDevice*, const char*) { return fc_pending::answer(__func__); }
int FC_UpdateAdapterFirmwareTableFromFile(ZUAPI_SDMDevice*, const char*) { return fc_pending::answer(__func__); }
int FC_UpdateSpecificFlashRegionFromFile(ZUAPI_SDMDevice*, const char*) { return fc_pending::answer(__func__); }
int FC_UpdateAdapterMpiCfgFromDatFile(ZUAPI_SDMDevice*, const char*) { return fc_pending::answer(__func__); }
int FC_SaveAdapterSerdesRegionToFile(ZUAPI_SDMDevice*, const char*) { return fc_pending::answer(__func__); }
int FC_SaveAdapterFirmwareTableToFile(ZUAPI_SDMDevice*, const char*) { return fc_pending::answer(__func__); }
int FC_SaveAdapterMpiCfgToDatFile(ZUAPI_SDMDevice*, const char*) { return fc_pending::answer(__func__); }
int FC_SaveSingleAdapterNVRAMToFile(ZUAPI_SDMDevice*, const char*) { return fc_pending::answer(__func__); }
int FC_RestoreDefaultNVRAM(ZUAPI_SDMDevice*) { return fc_pending::answer(__func__); }
// The parameter record and its error flags are not filled in, so a caller must check the status
// before reading either.
int FC_GetHBAParamsInfo(ZUAPI_SDMDevice*, ZUAPI_HBAParameters*, ZUAPI_HBAParamsStructErrorFlags*, int) {
  return fc_pending::answer(__func__);
}
// The hook runs before the answer is loaded, so a hook that calls set_answer decides the result of
// the very call it was run for.
int FC_UpdateHBAParameters(ZUAPI_SDMDevice*, ZUAPI_HBAParameters*) { return fc_pending::answer(__func__); }
int FC_GetBootDeviceInfo(ZUAPI_SDMDevice*, ZUAPI_HBAParameters*, int) { return fc_pending::answer(__func__); }
int FC_SetBootDeviceInfo(ZUAPI_SDMDevice*, ZUAPI_HBAParameters*) { return fc_pending::answer(__func__); }
int FC_LoadHBAParametersFromTemplateFile(ZUAPI_SDMDevice*, int) { return fc_pending::answer(__func__); }
int FC_PostVerifyHBAParameter(ZUAPI_SDMDevice*) { return fc_pending::answer(__func__); }
// Takes only a file name and no device, yet is counted and answered like the others.
int FC_DoGlobalNVRAMUpdateAll(const char*) { return fc_pending::answer(__func__); }

int FC_SDGetFwDump(std::uint32_t, std::uint16_t, std::uint8_t*, std::uint32_t*) { return fc_pending::answer(__func__); }
// The buffer pointer and the size keep the caller's values. A caller that frees the buffer
// afterwards must have set the pointer to null itself.
int FC_SDGetFwDump2(std::uint32_t, std::uint16_t, std::uint8_t**, std::uint32_t*) {
  return fc_pending::answer(__func__);
}
int FC_SDGetTraceBuffer(std::uint32_t, std::uint8_t**, std::uint32_t*) { return fc_pending::answer(__func__); }

// When host threads call at once, the name and the count are stored in separate steps, so
// last_called may name another thread's operation.
int FC_RefreshDeviceStats(ZUAPI_SDMDevice*) { return fc_pending::answer(__func__); }
int FC_ResetDeviceStats(ZUAPI_SDMDevice*) { return fc_pending::answer(__func__); }
int FC_GetSFPData(ZUAPI_SDMDevice*, ZUAPI_SFP_DATA*) { return fc_pending::answer(__func__); }
int FC_GetHbaDevicePortProperty(std::uint32_t, std::uint16_t, ZUAPI_DEVICEPORTPROPERTY*) {
  return fc_pending::answer(__func__);
}
int FC_GetFwPreloadTablesVersion(ZUAPI_SDMDevice*, char**, std::uint32_t*) { return fc_pending::answer(__func__); }
int FC_UpdateAdapterBeaconStatus(ZUAPI_SDMDevice*, int) { return fc_pending::answer(__func__); }
// The status word is not written, so its old content says nothing about the beacon.
int FC_GetAdapterBeaconStatus(ZUAPI_SDMDevice*, std::uint32_t*) { return fc_pending::answer(__func__); }
int FC_GetAdapterAsicBoardTemperature(ZUAPI_SDMDevice*, ZUAPI_BoardThermalTemp*) {
  return fc_pending::answer(__func__);
}
int FC_GetAdapterEDCSettings(ZUAPI_SDMDevice*, void*) { return fc_pending::answer(__func__); }
int FC_GetFlashImageVersion(ZUAPI_IMAGEVERSIONS*, std::uint8_t*, std::uint32_t) {
  return fc_pending::answer(__func__);
}
int FC_GetAdapterVersions(ZUAPI_SDMDevice*, ZUAPI_IMAGEVERSIONS*) { return fc_pending::answer(__func__); }
int FC_SDGetQoS(ZUAPI_SDMDevice*, ZUAPI_SDM_QOS_CONFIG*) { return fc_pending::answer(__func__); }
int FC_SDSetQoS(ZUAPI_SDMDevice*, ZUAPI_SDM_QOS_CONFIG*) { return fc_pending::answer(__func__); }
// The answer is in the return value alone; the flag byte keeps what the caller put there.
int FC_IsConfigureToBootFromSAN(ZUAPI_SDMDevice*, std::uint8_t*) { return fc_pending::answer(__func__); }

// Nothing to stop and nothing to free while no test runs and no list is made.
void FC_AbortDiagTest(void) { fc_pending::answer(__func__); }
void FC_FreeRWBufferTestResultList(ZUAPI_ReadWriteBufferTestResult*) { fc_pending::answer(__func__); }
void FC_FreeLinkStatusResultList(ZUAPI_LinkStat*) { fc_pending::answer(__func__); }

}  // extern "C"
