#include "commands/cmd_handlers.h"

// TODO(pending): the "-pinfo" command's argument checks
int cl_pinfo_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
