#include "commands/cmd_handlers.h"

// TODO(pending): the "-btime" command
int cl_discplay_boottime(void) { return TCIX_ERR_NOT_SUPPORTED; }
