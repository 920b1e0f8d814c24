#include "commands/cmd_handlers.h"

// TODO(pending): the "-dv" command's argument checks
int cl_driver_version_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
