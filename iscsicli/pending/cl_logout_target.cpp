#include "commands/cmd_handlers.h"

// TODO(pending): the "-pdt" command
int cl_logout_target(void) { return TCIX_ERR_NOT_SUPPORTED; }
