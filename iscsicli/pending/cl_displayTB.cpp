#include "commands/cmd_handlers.h"

// TODO(pending): the "-tb" command
int cl_displayTB(void) { return TCIX_ERR_NOT_SUPPORTED; }
