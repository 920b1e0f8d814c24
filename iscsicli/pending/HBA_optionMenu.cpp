#include "commands/cmd_handlers.h"

// TODO(pending): the "HBA Options Menu" menu item
int HBA_optionMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
