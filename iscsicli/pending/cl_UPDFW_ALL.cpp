#include "commands/cmd_handlers.h"

// TODO(pending): the "-fa" command
int cl_UPDFW_ALL(void) { return TCIX_ERR_NOT_SUPPORTED; }
