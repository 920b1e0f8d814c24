#include "commands/cmd_handlers.h"

// TODO(pending): the "HBA Reset" menu item
int HBA_bootHBA(void) { return TCIX_ERR_NOT_SUPPORTED; }
