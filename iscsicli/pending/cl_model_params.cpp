#include "commands/cmd_handlers.h"

// TODO(pending): the "-model" command's argument checks
int cl_model_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
