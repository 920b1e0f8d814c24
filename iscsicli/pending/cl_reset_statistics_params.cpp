#include "commands/cmd_handlers.h"

// TODO(pending): the "-sreset" command's argument checks
int cl_reset_statistics_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
