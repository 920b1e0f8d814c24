// Stand-in for the fabric device update until it is built; its owner replaces
// this file.
#include "core/pending_fabric.h"

extern "C" {

// TODO(pending): the fabric device update through the HBA API.
int OSSUpdateCoreDevices(void) { return -1; }

}  // extern "C"
