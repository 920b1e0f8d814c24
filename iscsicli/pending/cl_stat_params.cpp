#include "commands/cmd_handlers.h"

// TODO(pending): the "-statport" command's argument checks
int cl_stat_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
