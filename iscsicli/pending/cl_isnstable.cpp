#include "commands/cmd_handlers.h"

// TODO(pending): the "-isnstable" command
int cl_isnstable(void) { return TCIX_ERR_NOT_SUPPORTED; }
