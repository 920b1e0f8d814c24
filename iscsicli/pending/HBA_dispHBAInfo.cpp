#include "commands/cmd_handlers.h"

// TODO(pending): the "HBA Information" menu item
int HBA_dispHBAInfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
