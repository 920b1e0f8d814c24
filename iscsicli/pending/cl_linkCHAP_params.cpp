#include "commands/cmd_handlers.h"

// TODO(pending): the "-linkchap" command's argument checks
int cl_linkCHAP_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
