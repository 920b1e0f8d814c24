#include "commands/cmd_handlers.h"

// TODO(pending): the "-l" command
int cl_lunDisp(void) { return TCIX_ERR_NOT_SUPPORTED; }
