#include "commands/cmd_handlers.h"

// TODO(pending): the "-stadd" command's argument checks
int cl_add_send_target_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
