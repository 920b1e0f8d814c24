#include "commands/cmd_handlers.h"

// TODO(pending): the "-tr" command
int cl_displayTR(void) { return TCIX_ERR_NOT_SUPPORTED; }
