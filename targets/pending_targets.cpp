// Stand-ins of services the reports call; their owners replace them. Each
// answers "not supported", never success.
#include "targets/pending_targets.h"

extern "C" {

// TODO(pending): the per-target link speed (iiDMA) of the port settings.
int GetFCTargetLinkSpeed(SDMDevice*, SDMTarget*, std::uint32_t* speed) {
  if (speed != nullptr) *speed = 0;
  return 235;
}

}  // extern "C"
