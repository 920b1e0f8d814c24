#include "commands/cmd_handlers.h"

// TODO(pending): the "-rdh" command
int cl_restoreDefaults(void) { return TCIX_ERR_NOT_SUPPORTED; }
