#include "commands/cmd_handlers.h"

// TODO(pending): the "-stadd" command
int cl_add_send_target(void) { return TCIX_ERR_NOT_SUPPORTED; }
