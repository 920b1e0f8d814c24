#include "commands/cmd_handlers.h"

// TODO(pending): the "-isready" command's argument checks
int cl_is_port_ready_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
