#include "commands/cmd_handlers.h"

// TODO(pending): the "Exit" menu item
int MM_exitMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
