#include "commands/cmd_handlers.h"

// TODO(pending): the "-dce" command
int cl_discplay_connections_error(void) { return TCIX_ERR_NOT_SUPPORTED; }
