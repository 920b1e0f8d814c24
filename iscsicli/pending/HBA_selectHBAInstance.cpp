#include "commands/cmd_handlers.h"

// TODO(pending): the "Select HBA Port" menu item
int HBA_selectHBAInstance(void) { return TCIX_ERR_NOT_SUPPORTED; }
