#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Default Router List (IPv6)" menu item
int hbaDiag_displayDefaultRouterList(void) { return TCIX_ERR_NOT_SUPPORTED; }
