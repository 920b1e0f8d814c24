#include "commands/cmd_handlers.h"

// TODO(pending): the "-b" command
int cl_BOOTHBA(void) { return TCIX_ERR_NOT_SUPPORTED; }
