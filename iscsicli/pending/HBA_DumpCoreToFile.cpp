#include "commands/cmd_handlers.h"

// TODO(pending): the "Retrieve FW Coredump Record" menu item
int HBA_DumpCoreToFile(void) { return TCIX_ERR_NOT_SUPPORTED; }
