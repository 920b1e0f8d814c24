#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Connection Error Log" menu item
int hbaDiag_displayConnectionErrors(void) { return TCIX_ERR_NOT_SUPPORTED; }
