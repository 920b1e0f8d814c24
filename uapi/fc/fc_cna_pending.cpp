// Stand-in for the converged chip's statistics: "not applicable"
// (fc_pending.h), never success; nothing is allocated for the host.
// TODO(pending): the converged-port unit's statistics member replaces this
// file.
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_pending.h"

extern "C" {

int FC_GetDCEStatistics(ZUAPI_SDMDevice*, ZUAPI_DCE_STAT_ENTRY**, std::uint32_t*) {
  return fc_pending::answer(__func__);
}

}  // extern "C"
