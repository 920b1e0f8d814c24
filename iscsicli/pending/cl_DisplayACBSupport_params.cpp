#include "commands/cmd_handlers.h"

// TODO(pending): the "-acb" command's argument checks
int cl_DisplayACBSupport_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
