#include "commands/cmd_handlers.h"

// TODO(pending): the "Display iSNS Settings" menu item
int HBA_DisplayiSNSSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
