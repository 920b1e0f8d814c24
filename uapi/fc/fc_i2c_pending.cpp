// Stand-ins for the I2C VPD, EDC chip, FEC and BB-credit operations: "not
// applicable" (fc_pending.h), never success; nothing is allocated for the
// host.
// TODO(pending): the I2C, EDC, FEC and BB-credit operations unit replaces
// this file.
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_pending.h"

extern "C" {

int FC_GetUUIDFromI2CVPD(ZUAPI_SDMDevice*, char**, std::uint32_t*) { return fc_pending::answer(__func__); }
int FC_GetEDCChipsetVersion(ZUAPI_SDMDevice*, std::uint16_t, char**, std::uint32_t*, char**, std::uint32_t*) {
  return fc_pending::answer(__func__);
}
int FC_GetAdapterEDCChipsetStatus(ZUAPI_SDMDevice*, std::uint16_t, std::uint8_t**, std::uint32_t*) {
  return fc_pending::answer(__func__);
}
int FC_GetMBIVersionString(ZUAPI_SDMDevice*, char**, std::uint32_t*) { return fc_pending::answer(__func__); }
int FC_GetFECSupportInfo(ZUAPI_SDMDevice*, std::uint32_t*) { return fc_pending::answer(__func__); }
int FC_SetFECSupportInfo(ZUAPI_SDMDevice*, std::uint32_t) { return fc_pending::answer(__func__); }
int FC_GetBBCSupportInfo(ZUAPI_SDMDevice*, std::uint8_t*, std::uint8_t*) { return fc_pending::answer(__func__); }
int FC_SetBBCSupportInfo(ZUAPI_SDMDevice*, std::uint8_t, std::uint8_t) { return fc_pending::answer(__func__); }

}  // extern "C"
