#include "commands/cmd_handlers.h"

// TODO(pending): the "-sresethba" command's argument checks
int cl_resethba_statistics_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
