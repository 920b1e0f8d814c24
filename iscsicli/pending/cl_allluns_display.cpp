#include "commands/cmd_handlers.h"

// TODO(pending): the "-la" command
int cl_allluns_display(void) { return TCIX_ERR_NOT_SUPPORTED; }
