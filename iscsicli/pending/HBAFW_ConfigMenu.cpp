#include "commands/cmd_handlers.h"

// TODO(pending): the "Port Firmware Settings Menu" menu item
int HBAFW_ConfigMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
