#include "commands/cmd_handlers.h"

// TODO(pending): the "-binfo" command
int cl_BootcodeDisp(void) { return TCIX_ERR_NOT_SUPPORTED; }
