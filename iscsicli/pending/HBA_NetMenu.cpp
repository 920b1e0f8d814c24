#include "commands/cmd_handlers.h"

// TODO(pending): the "Port Network Settings Menu" menu item
int HBA_NetMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
