#include "commands/cmd_handlers.h"

// TODO(pending): the "-rmbootcode" command
int cl_RmBootcode(void) { return TCIX_ERR_NOT_SUPPORTED; }
