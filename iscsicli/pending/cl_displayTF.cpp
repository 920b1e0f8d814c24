#include "commands/cmd_handlers.h"

// TODO(pending): the "-tf" command
int cl_displayTF(void) { return TCIX_ERR_NOT_SUPPORTED; }
