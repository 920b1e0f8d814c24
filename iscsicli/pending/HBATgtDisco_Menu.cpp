#include "commands/cmd_handlers.h"

// TODO(pending): the "Target Discovery Menu" menu item
int HBATgtDisco_Menu(void) { return TCIX_ERR_NOT_SUPPORTED; }
