#include "commands/cmd_handlers.h"

// TODO(pending): the "-pinfo" command
int cl_pinfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
