#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Network Settings" menu item
int HBA_NetDisplaySet(void) { return TCIX_ERR_NOT_SUPPORTED; }
