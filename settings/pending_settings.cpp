#include "settings/pending_settings.h"

extern "C" {

// TODO(pending): the iSCSI boot settings of the converged ports; until then
// no iSCSI boot mode is known.
int GetiSCSIBootConfigInfo(SDMDevice*, std::uint8_t*) { return 121; }

}  // extern "C"
