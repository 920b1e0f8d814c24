#include "commands/cmd_handlers.h"

// TODO(pending): the "Save Host Configuration" menu item
int hbaImport_SaveHostToFile(void) { return TCIX_ERR_NOT_SUPPORTED; }
