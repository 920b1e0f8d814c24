#include "commands/cmd_handlers.h"

// TODO(pending): the "-killsem" command
int cl_killsem(void) { return TCIX_ERR_NOT_SUPPORTED; }
