#include "commands/cmd_handlers.h"

// TODO(pending): the "-ps" command's argument checks
int cl_DispBindTgt_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
