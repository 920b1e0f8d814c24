#include "commands/cmd_handlers.h"

// TODO(pending): the "-isready" command
int cl_is_port_ready(void) { return TCIX_ERR_NOT_SUPPORTED; }
