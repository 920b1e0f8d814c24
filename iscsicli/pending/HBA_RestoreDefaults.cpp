#include "commands/cmd_handlers.h"

// TODO(pending): the "Port Restore Factory Defaults" menu item
int HBA_RestoreDefaults(void) { return TCIX_ERR_NOT_SUPPORTED; }
