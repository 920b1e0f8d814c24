#include "commands/cmd_handlers.h"

// TODO(pending): the "-isns6info" command
int cl_isns6_info(void) { return TCIX_ERR_NOT_SUPPORTED; }
