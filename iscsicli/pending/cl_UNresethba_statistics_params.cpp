#include "commands/cmd_handlers.h"

// TODO(pending): the "-sunresethba" command's argument checks
int cl_UNresethba_statistics_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
