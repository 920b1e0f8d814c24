#include "commands/cmd_handlers.h"

// TODO(pending): the "Display ARP Table" menu item
int hbaDiag_displayArpTable(void) { return TCIX_ERR_NOT_SUPPORTED; }
