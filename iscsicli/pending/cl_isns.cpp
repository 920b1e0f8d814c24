#include "commands/cmd_handlers.h"

// TODO(pending): the "-isns" command
int cl_isns(void) { return TCIX_ERR_NOT_SUPPORTED; }
