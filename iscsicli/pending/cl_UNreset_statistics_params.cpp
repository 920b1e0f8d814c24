#include "commands/cmd_handlers.h"

// TODO(pending): the "-sunreset" command's argument checks
int cl_UNreset_statistics_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
