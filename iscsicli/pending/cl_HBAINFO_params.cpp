#include "commands/cmd_handlers.h"

// TODO(pending): the "-i" command's argument checks
int cl_HBAINFO_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
