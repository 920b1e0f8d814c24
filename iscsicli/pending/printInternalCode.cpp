#include "commands/cmd_handlers.h"

// TODO(pending): the "-ic" command
int printInternalCode(void) { return TCIX_ERR_NOT_SUPPORTED; }
