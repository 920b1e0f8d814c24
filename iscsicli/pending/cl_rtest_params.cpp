#include "commands/cmd_handlers.h"

// TODO(pending): the "-rtest" command's argument checks
int cl_rtest_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
