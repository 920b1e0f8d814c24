#include "commands/cmd_handlers.h"

// TODO(pending): the "Exit" menu item
int HBATgtDisco_ExitMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
