#include "commands/cmd_handlers.h"

// TODO(pending): the "-btime" command's argument checks
int cl_discplay_boottime_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
