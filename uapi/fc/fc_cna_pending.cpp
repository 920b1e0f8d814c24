// Stand-ins for the converged-port and FCoE operations: "not applicable"
// (fc_pending.h), never success; nothing is allocated for the host.
// TODO(pending): the converged-port and FCoE operations unit replaces this
// file.
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_pending.h"

extern "C" {

int FC_GetDCBXParams(ZUAPI_SDMDevice*, std::uint8_t**, std::uint32_t*) { return fc_pending::answer(__func__); }
std::uint8_t FC_CheckBirchPersonalityChangeOption(ZUAPI_SDMDevice*) {
  return static_cast<std::uint8_t>(fc_pending::answer(__func__));
}
int FC_GetPersonalityType(ZUAPI_SDMDevice*, std::uint8_t*) { return fc_pending::answer(__func__); }
int FC_ChangePersonalityType(ZUAPI_SDMDevice*, std::uint8_t) { return fc_pending::answer(__func__); }
int FC_GetMpiConfigTableParams(ZUAPI_SDMDevice*, ZUAPI_DataCenterBridgingParams*) {
  return fc_pending::answer(__func__);
}
int FC_GetDCEStatistics(ZUAPI_SDMDevice*, ZUAPI_DCE_STAT_ENTRY**, std::uint32_t*) {
  return fc_pending::answer(__func__);
}
int FC_GetFCFPrimVLANConfig(ZUAPI_SDMDevice*, std::uint32_t*, std::uint8_t*) { return fc_pending::answer(__func__); }
int FC_SetFCFPrimVLANConfig(ZUAPI_SDMDevice*, std::uint32_t, std::uint8_t) { return fc_pending::answer(__func__); }
int FC_GetFCoEGeneralInfo(ZUAPI_SDMDevice*, ZUAPI_FCoEGeneralInfo*) { return fc_pending::answer(__func__); }

}  // extern "C"
