#include "commands/cmd_handlers.h"

// TODO(pending): the "-isnstable" command's argument checks
int cl_isnstable_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
