#include "commands/cmd_handlers.h"

// TODO(pending): the "-fa" command's argument checks
int cl_UPDFW_ALL_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
