#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Port Statistics" menu item
int hbaDiag_displayStatsPort(void) { return TCIX_ERR_NOT_SUPPORTED; }
