#include "commands/cmd_handlers.h"

// TODO(pending): the "-isns6" command's argument checks
int cl_isns6_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
