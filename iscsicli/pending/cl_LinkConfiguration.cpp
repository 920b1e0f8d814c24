#include "commands/cmd_handlers.h"

// TODO(pending): the "-lc" command
int cl_LinkConfiguration(void) { return TCIX_ERR_NOT_SUPPORTED; }
