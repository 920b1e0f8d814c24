#include "commands/cmd_handlers.h"

// TODO(pending): the "Ping Target" menu item
int HBADIAG_Ping(void) { return TCIX_ERR_NOT_SUPPORTED; }
