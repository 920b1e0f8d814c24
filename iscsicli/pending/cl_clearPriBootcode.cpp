#include "commands/cmd_handlers.h"

// TODO(pending): the "-cpbootcode" command
int cl_clearPriBootcode(void) { return TCIX_ERR_NOT_SUPPORTED; }
