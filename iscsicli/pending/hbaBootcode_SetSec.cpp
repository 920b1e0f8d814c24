#include "commands/cmd_handlers.h"

// TODO(pending): the "Set Secondary Boot Target Information" menu item
int hbaBootcode_SetSec(void) { return TCIX_ERR_NOT_SUPPORTED; }
