#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure IP Settings" menu item
int HBAFW_IPSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
