#include "commands/cmd_handlers.h"

// TODO(pending): the "-acb" command
int cl_DisplayACBSupport(void) { return TCIX_ERR_NOT_SUPPORTED; }
