#include "commands/cmd_handlers.h"

// TODO(pending): the "Import HBA Menu, Multiple adapters" menu item
int hbaImport_Menu(void) { return TCIX_ERR_NOT_SUPPORTED; }
