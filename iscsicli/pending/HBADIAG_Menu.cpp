#include "commands/cmd_handlers.h"

// TODO(pending): the "HBA Diagnostic Menu" menu item
int HBADIAG_Menu(void) { return TCIX_ERR_NOT_SUPPORTED; }
