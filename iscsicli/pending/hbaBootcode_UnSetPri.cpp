#include "commands/cmd_handlers.h"

// TODO(pending): the "Clear Primary Boot Target Information" menu item
int hbaBootcode_UnSetPri(void) { return TCIX_ERR_NOT_SUPPORTED; }
