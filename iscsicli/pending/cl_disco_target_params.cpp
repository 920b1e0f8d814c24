#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtrem" command's argument checks
int cl_disco_target_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
