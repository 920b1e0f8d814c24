#include "commands/cmd_handlers.h"

// TODO(pending): the "Exit" menu item
int HBA_PORTLevelInfoAndOperationsExitMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
