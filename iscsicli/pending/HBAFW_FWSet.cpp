#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure Firmware Settings" menu item
int HBAFW_FWSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
