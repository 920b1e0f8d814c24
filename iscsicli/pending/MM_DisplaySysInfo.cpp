#include "commands/cmd_handlers.h"

// TODO(pending): the "Display General System Information" menu item
int MM_DisplaySysInfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
