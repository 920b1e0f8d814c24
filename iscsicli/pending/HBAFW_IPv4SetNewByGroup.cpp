#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure IPv4 Settings (New)" menu item
int HBAFW_IPv4SetNewByGroup(void) { return TCIX_ERR_NOT_SUPPORTED; }
