#include "commands/cmd_handlers.h"

// TODO(pending): the "-parityinfo" command's argument checks
int cl_parityinfo_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
