#include "commands/cmd_handlers.h"

// TODO(pending): the "-b" command's argument checks
int cl_BOOTHBA_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
