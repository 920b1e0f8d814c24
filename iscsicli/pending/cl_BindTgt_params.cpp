#include "commands/cmd_handlers.h"

// TODO(pending): the "-pb" command's argument checks
int cl_BindTgt_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
