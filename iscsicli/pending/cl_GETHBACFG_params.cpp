#include "commands/cmd_handlers.h"

// TODO(pending): the "-ch" command's argument checks
int cl_GETHBACFG_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
