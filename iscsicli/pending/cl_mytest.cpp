#include "commands/cmd_handlers.h"

// TODO(pending): the "-mytest" command
int cl_mytest(void) { return TCIX_ERR_NOT_SUPPORTED; }
