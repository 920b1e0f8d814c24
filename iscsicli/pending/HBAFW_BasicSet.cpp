#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure Basic Settings (Old)" menu item
int HBAFW_BasicSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
