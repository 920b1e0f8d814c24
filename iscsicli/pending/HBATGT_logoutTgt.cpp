#include "commands/cmd_handlers.h"

// TODO(pending): the "Disable a Target" menu item
int HBATGT_logoutTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
