#include "commands/cmd_handlers.h"

// TODO(pending): the "-la" command's argument checks
int cl_allluns_display_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
