#include "commands/cmd_handlers.h"

// TODO(pending): the "-t" command's argument checks
int cl_DispTgtProp_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
