#include "commands/cmd_handlers.h"

// TODO(pending): the "-px" command's argument checks
int cl_UnBindAllTgts_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
