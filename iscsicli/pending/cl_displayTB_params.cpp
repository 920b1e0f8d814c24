#include "commands/cmd_handlers.h"

// TODO(pending): the "-tb" command's argument checks
int cl_displayTB_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
