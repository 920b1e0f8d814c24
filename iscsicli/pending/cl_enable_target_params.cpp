#include "commands/cmd_handlers.h"

// TODO(pending): the "-pet" command's argument checks
int cl_enable_target_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
