#include "commands/cmd_handlers.h"

// TODO(pending): the "Refresh" menu item
int HBA_Refresh(void) { return TCIX_ERR_NOT_SUPPORTED; }
