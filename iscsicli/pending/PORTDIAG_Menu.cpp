#include "commands/cmd_handlers.h"

// TODO(pending): the "Port Diagnostic Menu" menu item
int PORTDIAG_Menu(void) { return TCIX_ERR_NOT_SUPPORTED; }
