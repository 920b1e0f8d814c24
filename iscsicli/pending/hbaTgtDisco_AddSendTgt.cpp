#include "commands/cmd_handlers.h"

// TODO(pending): the "Add a Send Target" menu item
int hbaTgtDisco_AddSendTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
