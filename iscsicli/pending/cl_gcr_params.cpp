#include "commands/cmd_handlers.h"

// TODO(pending): the "-gcr" command's argument checks
int cl_gcr_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
