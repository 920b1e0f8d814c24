#include "commands/cmd_handlers.h"

// TODO(pending): the "-parity" command's argument checks
int cl_parity_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
