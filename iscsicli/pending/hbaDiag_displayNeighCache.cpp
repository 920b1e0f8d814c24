#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Neighbor Cache (IPv6)" menu item
int hbaDiag_displayNeighCache(void) { return TCIX_ERR_NOT_SUPPORTED; }
