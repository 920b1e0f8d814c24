// Stand-ins for the converged chip's statistics and the FCoE general
// information: "not applicable" (fc_pending.h), never success; nothing is
// allocated for the host.
// TODO(pending): the converged-port unit's statistics and FCoE information
// members replace this file.
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_pending.h"

extern "C" {

int FC_GetDCEStatistics(ZUAPI_SDMDevice*, ZUAPI_DCE_STAT_ENTRY**, std::uint32_t*) {
  return fc_pending::answer(__func__);
}
int FC_GetFCoEGeneralInfo(ZUAPI_SDMDevice*, ZUAPI_FCoEGeneralInfo*) { return fc_pending::answer(__func__); }

}  // extern "C"
