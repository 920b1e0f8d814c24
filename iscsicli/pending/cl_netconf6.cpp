#include "commands/cmd_handlers.h"

// TODO(pending): the "-netconf6" command
int cl_netconf6(void) { return TCIX_ERR_NOT_SUPPORTED; }
