#include "commands/cmd_handlers.h"

// TODO(pending): the "Display HBA Level Parameters" menu item
int SHBA_DisplayParams(void) { return TCIX_ERR_NOT_SUPPORTED; }
