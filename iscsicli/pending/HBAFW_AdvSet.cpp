#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure Advanced Settings (Old)" menu item
int HBAFW_AdvSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
