#include "commands/cmd_handlers.h"

// TODO(pending): the "-netconf" command
int cl_netconf(void) { return TCIX_ERR_NOT_SUPPORTED; }
