#include "commands/cmd_handlers.h"

// TODO(pending): the "-tc" command
int cl_SETTGT(void) { return TCIX_ERR_NOT_SUPPORTED; }
