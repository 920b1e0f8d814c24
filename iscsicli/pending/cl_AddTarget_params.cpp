#include "commands/cmd_handlers.h"

// TODO(pending): the "-pa" command's argument checks
int cl_AddTarget_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
