#include "commands/cmd_handlers.h"

// TODO(pending): the "-rmbootcode" command's argument checks
int cl_RmBootcode_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
