#include "commands/cmd_handlers.h"

// TODO(pending): the "-n" command
int cl_SETCFG(void) { return TCIX_ERR_NOT_SUPPORTED; }
