#include "commands/cmd_handlers.h"

// TODO(pending): the "-sdmrc" command's argument checks
int cl_SDMrc_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
