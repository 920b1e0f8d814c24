#include "commands/cmd_handlers.h"

// TODO(pending): the "-ts" command's argument checks
int cl_DispAllTgt_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
