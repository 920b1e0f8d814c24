#include "commands/cmd_handlers.h"

// TODO(pending): the "-df" command's argument checks
int cl_DispFWProp_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
