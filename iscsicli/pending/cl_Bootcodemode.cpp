#include "commands/cmd_handlers.h"

// TODO(pending): the "-bootcodemode" command
int cl_Bootcodemode(void) { return TCIX_ERR_NOT_SUPPORTED; }
