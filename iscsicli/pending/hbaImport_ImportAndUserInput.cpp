#include "commands/cmd_handlers.h"

// TODO(pending): the "Import HBA Configuration" menu item
int hbaImport_ImportAndUserInput(void) { return TCIX_ERR_NOT_SUPPORTED; }
