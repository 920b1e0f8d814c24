#include "commands/cmd_handlers.h"

// TODO(pending): the "-parityinfo" command
int cl_parityinfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
