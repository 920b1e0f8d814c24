#include "commands/cmd_handlers.h"

// TODO(pending): the "-strd" command's argument checks
int cl_redisco_target_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
