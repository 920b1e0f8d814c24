// Stand-ins for the core's event handling and polling loop until that unit
// is built; its owner replaces this file.
#include "core/core.h"

extern "C" {

char g_configurationFileName[512] = "";

// TODO(pending): the core's pre-initialisation (agent file name, single
// refresh flag, polling interval) comes with the event handling and polling loop.
int CorePreInitialize(void) { return -1; }

// TODO(pending): the single-refresh flag comes with the polling loop.
int CoreForceSingleRefresh(void) { return -1; }

}  // extern "C"
