// Stand-ins of services the reports call; their owners replace them. Each
// answers "not supported", never success.
#include "targets/pending_targets.h"

extern "C" {

// TODO(pending): the driver capability checks of the virtual-port subsystem.
int isDriverWithSupportedSpeed(const SDMDevice*) { return 0; }
int isLinux24Kernel(void) { return 0; }

}  // extern "C"
