#include "commands/cmd_handlers.h"

// TODO(pending): the "iSNS Settings" menu item
int HBAFW_iSNSSet(void) { return TCIX_ERR_NOT_SUPPORTED; }
