#include "commands/cmd_handlers.h"

// TODO(pending): the "-pbootcode" command
int cl_pBootcode(void) { return TCIX_ERR_NOT_SUPPORTED; }
