#include "commands/cmd_handlers.h"

// TODO(pending): the "Reset Statistics" menu item
int hbaDiag_resetStats(void) { return TCIX_ERR_NOT_SUPPORTED; }
