#include "commands/cmd_handlers.h"

// TODO(pending): the "Display HBA Level Statistics" menu item
int hbaDiag_displayStatsHBA(void) { return TCIX_ERR_NOT_SUPPORTED; }
