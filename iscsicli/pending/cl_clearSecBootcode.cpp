#include "commands/cmd_handlers.h"

// TODO(pending): the "-csbootcode" command
int cl_clearSecBootcode(void) { return TCIX_ERR_NOT_SUPPORTED; }
