#include "commands/cmd_handlers.h"

// TODO(pending): the "Remove a Send Target" menu item
int hbaTgtDisco_RemSendTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
