#include "commands/cmd_handlers.h"

// TODO(pending): the "-lcd" command
int cl_DispLinkConfig(void) { return TCIX_ERR_NOT_SUPPORTED; }
