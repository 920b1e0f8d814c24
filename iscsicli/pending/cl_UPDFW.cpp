#include "commands/cmd_handlers.h"

// TODO(pending): the "-f" command
int cl_UPDFW(void) { return TCIX_ERR_NOT_SUPPORTED; }
