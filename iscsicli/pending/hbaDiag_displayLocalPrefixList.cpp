#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Local Prefix List (IPv6)" menu item
int hbaDiag_displayLocalPrefixList(void) { return TCIX_ERR_NOT_SUPPORTED; }
