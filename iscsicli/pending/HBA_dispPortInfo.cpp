#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Active Link Configuration" menu item
int HBA_dispPortInfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
