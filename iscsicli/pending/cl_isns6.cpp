#include "commands/cmd_handlers.h"

// TODO(pending): the "-isns6" command
int cl_isns6(void) { return TCIX_ERR_NOT_SUPPORTED; }
