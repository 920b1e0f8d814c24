#include "commands/cmd_handlers.h"

// TODO(pending): the "-nc" command's argument checks
int cl_displayNeigborCache_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
