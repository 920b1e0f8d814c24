#include "commands/cmd_handlers.h"

// TODO(pending): the "-strem" command's argument checks
int cl_rem_send_target_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
