#include "commands/cmd_handlers.h"

// TODO(pending): the "-pa" command
int cl_AddTarget(void) { return TCIX_ERR_NOT_SUPPORTED; }
