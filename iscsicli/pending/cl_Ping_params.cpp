#include "commands/cmd_handlers.h"

// TODO(pending): the "-ping" command's argument checks
int cl_Ping_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
