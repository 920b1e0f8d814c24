#include "commands/cmd_handlers.h"

// TODO(pending): the "HBA Level Info & Operations" menu item
int HBA_HBALevelInfoAndOperationsMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
