#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure HBA Level Parameters" menu item
int SHBA_ConfigureParams(void) { return TCIX_ERR_NOT_SUPPORTED; }
