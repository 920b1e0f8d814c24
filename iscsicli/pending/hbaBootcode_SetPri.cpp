#include "commands/cmd_handlers.h"

// TODO(pending): the "Set Primary Boot Target Information" menu item
int hbaBootcode_SetPri(void) { return TCIX_ERR_NOT_SUPPORTED; }
