#include "commands/cmd_handlers.h"

// TODO(pending): the "Edit A Specific Port Setting" menu item
int HBAFW_ConfigFW(void) { return TCIX_ERR_NOT_SUPPORTED; }
