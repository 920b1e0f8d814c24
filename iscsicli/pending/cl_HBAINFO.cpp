#include "commands/cmd_handlers.h"

// TODO(pending): the "-i" command
int cl_HBAINFO(void) { return TCIX_ERR_NOT_SUPPORTED; }
