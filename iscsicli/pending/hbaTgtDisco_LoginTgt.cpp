#include "commands/cmd_handlers.h"

// TODO(pending): the "Login and persist a discovered target" menu item
int hbaTgtDisco_LoginTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
