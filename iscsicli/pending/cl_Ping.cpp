#include "commands/cmd_handlers.h"

// TODO(pending): the "-ping" command
int cl_Ping(void) { return TCIX_ERR_NOT_SUPPORTED; }
