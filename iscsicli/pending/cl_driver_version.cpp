#include "commands/cmd_handlers.h"

// TODO(pending): the "-dv" command
int cl_driver_version(void) { return TCIX_ERR_NOT_SUPPORTED; }
