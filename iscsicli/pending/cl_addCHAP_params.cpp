#include "commands/cmd_handlers.h"

// TODO(pending): the "-addchap" command's argument checks
int cl_addCHAP_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
