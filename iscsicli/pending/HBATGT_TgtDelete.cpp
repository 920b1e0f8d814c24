#include "commands/cmd_handlers.h"

// TODO(pending): the "Delete Target" menu item
int HBATGT_TgtDelete(void) { return TCIX_ERR_NOT_SUPPORTED; }
