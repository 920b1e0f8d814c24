#include "commands/cmd_handlers.h"

// TODO(pending): the "Exit" menu item
int HBAFW_ExitConfigMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
