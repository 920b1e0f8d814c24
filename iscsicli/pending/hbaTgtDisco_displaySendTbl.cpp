#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Send Targets" menu item
int hbaTgtDisco_displaySendTbl(void) { return TCIX_ERR_NOT_SUPPORTED; }
