#include "commands/cmd_handlers.h"

// TODO(pending): the "-nh" command's argument checks
int cl_SETHBACFG_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
