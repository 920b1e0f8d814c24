#include "commands/cmd_handlers.h"

// TODO(pending): the "-sbootcode" command
int cl_sBootcode(void) { return TCIX_ERR_NOT_SUPPORTED; }
