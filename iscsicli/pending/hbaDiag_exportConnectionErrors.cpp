#include "commands/cmd_handlers.h"

// TODO(pending): the "Export Connection Error Log" menu item
int hbaDiag_exportConnectionErrors(void) { return TCIX_ERR_NOT_SUPPORTED; }
