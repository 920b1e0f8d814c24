#include "commands/cmd_handlers.h"

// TODO(pending): the "-z" command
int cl_zdisplay(void) { return TCIX_ERR_NOT_SUPPORTED; }
