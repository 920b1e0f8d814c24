#include "commands/cmd_handlers.h"

// TODO(pending): the "-r" command's argument checks
int cl_UPDROM_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
