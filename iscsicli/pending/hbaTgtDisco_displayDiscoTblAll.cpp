#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Discovered Targets" menu item
int hbaTgtDisco_displayDiscoTblAll(void) { return TCIX_ERR_NOT_SUPPORTED; }
