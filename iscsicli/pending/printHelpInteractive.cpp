#include "commands/cmd_handlers.h"

// TODO(pending): the "Help" menu item
int printHelpInteractive(void) { return TCIX_ERR_NOT_SUPPORTED; }
