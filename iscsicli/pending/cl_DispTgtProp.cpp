#include "commands/cmd_handlers.h"

// TODO(pending): the "-t" command
int cl_DispTgtProp(void) { return TCIX_ERR_NOT_SUPPORTED; }
