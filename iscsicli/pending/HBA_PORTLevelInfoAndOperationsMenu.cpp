#include "commands/cmd_handlers.h"

// TODO(pending): the "Port Level Info & Operations" menu item
int HBA_PORTLevelInfoAndOperationsMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
