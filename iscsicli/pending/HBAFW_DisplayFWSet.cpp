#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Configured Port Settings" menu item
int HBAFW_DisplayFWSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
