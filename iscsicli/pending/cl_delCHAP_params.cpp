#include "commands/cmd_handlers.h"

// TODO(pending): the "-delchap" command's argument checks
int cl_delCHAP_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
