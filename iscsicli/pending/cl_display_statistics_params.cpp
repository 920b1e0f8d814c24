#include "commands/cmd_handlers.h"

// TODO(pending): the "-stathba" command's argument checks
int cl_display_statistics_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
