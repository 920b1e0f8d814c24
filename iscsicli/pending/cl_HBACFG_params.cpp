#include "commands/cmd_handlers.h"

// TODO(pending): the "-c" command's argument checks
int cl_HBACFG_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
