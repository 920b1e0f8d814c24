#include "commands/cmd_handlers.h"

// TODO(pending): the "-nh" command
int cl_SETHBACFG(void) { return TCIX_ERR_NOT_SUPPORTED; }
