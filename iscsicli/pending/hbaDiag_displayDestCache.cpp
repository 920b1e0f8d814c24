#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Destination Cache (IPv6)" menu item
int hbaDiag_displayDestCache(void) { return TCIX_ERR_NOT_SUPPORTED; }
