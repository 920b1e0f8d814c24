#include "commands/cmd_handlers.h"

// TODO(pending): the "-ts" command
int cl_DispAllTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
