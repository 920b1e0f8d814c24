#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure IPv6 Settings" menu item
int HBAFW_IPv6Set(void) { return TCIX_ERR_NOT_SUPPORTED; }
