#include "commands/cmd_handlers.h"

// TODO(pending): the "-dr" command
int cl_displayDefaultRouterList(void) { return TCIX_ERR_NOT_SUPPORTED; }
