#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtli" command
int cl_login_disco_target(void) { return TCIX_ERR_NOT_SUPPORTED; }
