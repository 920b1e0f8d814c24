#include "commands/cmd_handlers.h"

// TODO(pending): the "-tf" command's argument checks
int cl_displayTF_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
