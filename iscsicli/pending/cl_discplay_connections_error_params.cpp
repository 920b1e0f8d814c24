#include "commands/cmd_handlers.h"

// TODO(pending): the "-dce" command's argument checks
int cl_discplay_connections_error_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
