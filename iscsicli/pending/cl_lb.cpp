#include "commands/cmd_handlers.h"

// TODO(pending): the "-lb" command
int cl_lb(void) { return TCIX_ERR_NOT_SUPPORTED; }
