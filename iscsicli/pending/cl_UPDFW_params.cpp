#include "commands/cmd_handlers.h"

// TODO(pending): the "-f" command's argument checks
int cl_UPDFW_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
