#include "commands/cmd_handlers.h"

// TODO(pending): the "-rtest" command
int cl_rtest(void) { return TCIX_ERR_NOT_SUPPORTED; }
