#include "commands/cmd_handlers.h"

// TODO(pending): the "-dr" command's argument checks
int cl_displayDefaultRouterList_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
