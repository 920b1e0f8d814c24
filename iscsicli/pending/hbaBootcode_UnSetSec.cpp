#include "commands/cmd_handlers.h"

// TODO(pending): the "Clear Secondary Boot Target Information" menu item
int hbaBootcode_UnSetSec(void) { return TCIX_ERR_NOT_SUPPORTED; }
