#include "commands/cmd_handlers.h"

// TODO(pending): the "Perform Read/Write Buffer Test" menu item
int HBADIAG_RWbufferTest(void) { return TCIX_ERR_NOT_SUPPORTED; }
