#include "commands/cmd_handlers.h"

// TODO(pending): the "-save" command's argument checks
int cl_saveHost_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
