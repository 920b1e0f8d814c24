#include "commands/cmd_handlers.h"

// TODO(pending): the "-parity" command
int cl_parity(void) { return TCIX_ERR_NOT_SUPPORTED; }
