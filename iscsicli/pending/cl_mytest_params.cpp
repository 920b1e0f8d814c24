#include "commands/cmd_handlers.h"

// TODO(pending): the "-mytest" command's argument checks
int cl_mytest_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
