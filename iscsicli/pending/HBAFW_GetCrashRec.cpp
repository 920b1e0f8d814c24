#include "commands/cmd_handlers.h"

// TODO(pending): the "Retrieve FW Crash Record" menu item
int HBAFW_GetCrashRec(void) { return TCIX_ERR_NOT_SUPPORTED; }
