#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Configured Link Configuration" menu item
int HBA_dispConfigPortInfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
