#include "commands/cmd_handlers.h"

// TODO(pending): the "-isns" command's argument checks
int cl_isns_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
