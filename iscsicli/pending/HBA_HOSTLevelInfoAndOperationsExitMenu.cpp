#include "commands/cmd_handlers.h"

// TODO(pending): the "Exit" menu item
int HBA_HOSTLevelInfoAndOperationsExitMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
