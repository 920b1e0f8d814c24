#include "commands/cmd_handlers.h"

// TODO(pending): the "List Targets" menu item
int HBATGT_displayTgts(void) { return TCIX_ERR_NOT_SUPPORTED; }
