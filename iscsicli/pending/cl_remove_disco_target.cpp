#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtrem" command
int cl_remove_disco_target(void) { return TCIX_ERR_NOT_SUPPORTED; }
