#include "commands/cmd_handlers.h"

// TODO(pending): the "-pet" command
int cl_enable_target(void) { return TCIX_ERR_NOT_SUPPORTED; }
