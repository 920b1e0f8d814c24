#include "commands/cmd_handlers.h"

// TODO(pending): the "-strem" command
int cl_rem_send_target(void) { return TCIX_ERR_NOT_SUPPORTED; }
