#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure Link Configuration" menu item
int HBA_configPortInfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
