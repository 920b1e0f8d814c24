#include "commands/cmd_handlers.h"

// TODO(pending): the "Host Level Info & Operations" menu item
int HBA_HOSTLevelInfoAndOperationsMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
