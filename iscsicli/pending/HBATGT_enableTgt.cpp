#include "commands/cmd_handlers.h"

// TODO(pending): the "Enable a Target" menu item
int HBATGT_enableTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
