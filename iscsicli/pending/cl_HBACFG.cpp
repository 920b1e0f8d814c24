#include "commands/cmd_handlers.h"

// TODO(pending): the "-c" command
int cl_HBACFG(void) { return TCIX_ERR_NOT_SUPPORTED; }
