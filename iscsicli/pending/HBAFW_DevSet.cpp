#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure Device Settings (Old)" menu item
int HBAFW_DevSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
