#include "commands/cmd_handlers.h"

// TODO(pending): the "Port Link Settings Menu" menu item
int HBA_PORTLevelLinkMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
