#include "commands/cmd_handlers.h"

// TODO(pending): the "HBA Level Parameters Menu" menu item
int HBA_HbaLevelParametersMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
