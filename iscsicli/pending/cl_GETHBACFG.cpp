#include "commands/cmd_handlers.h"

// TODO(pending): the "-ch" command
int cl_GETHBACFG(void) { return TCIX_ERR_NOT_SUPPORTED; }
