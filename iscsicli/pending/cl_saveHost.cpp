#include "commands/cmd_handlers.h"

// TODO(pending): the "-save" command
int cl_saveHost(void) { return TCIX_ERR_NOT_SUPPORTED; }
