#include "commands/cmd_handlers.h"

// TODO(pending): the "-pdt" command's argument checks
int cl_logout_target_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
