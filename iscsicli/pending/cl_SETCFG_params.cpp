#include "commands/cmd_handlers.h"

// TODO(pending): the "-n" command's argument checks
int cl_SETCFG_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
