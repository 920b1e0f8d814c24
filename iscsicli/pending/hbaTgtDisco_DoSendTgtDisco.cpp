#include "commands/cmd_handlers.h"

// TODO(pending): the "Mark Send Target for re-discovery" menu item
int hbaTgtDisco_DoSendTgtDisco(void) { return TCIX_ERR_NOT_SUPPORTED; }
