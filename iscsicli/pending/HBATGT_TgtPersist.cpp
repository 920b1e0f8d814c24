#include "commands/cmd_handlers.h"

// TODO(pending): the "Bind Target" menu item
int HBATGT_TgtPersist(void) { return TCIX_ERR_NOT_SUPPORTED; }
