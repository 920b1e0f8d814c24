#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtlia" command
int cl_login_all_disco_targets(void) { return TCIX_ERR_NOT_SUPPORTED; }
