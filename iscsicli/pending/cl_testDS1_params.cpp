#include "commands/cmd_handlers.h"

// TODO(pending): the "-tds1" command's argument checks
int cl_testDS1_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
