#include "commands/cmd_handlers.h"

// TODO(pending): the "-dc" command's argument checks
int cl_displayDestinationCache_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
