#include "commands/cmd_handlers.h"

// TODO(pending): the "-tr" command's argument checks
int cl_displayTR_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
