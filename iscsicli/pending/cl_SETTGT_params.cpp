#include "commands/cmd_handlers.h"

// TODO(pending): the "-tc" command's argument checks
int cl_SETTGT_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
