#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtrema" command
int cl_remove_all_disco_targets(void) { return TCIX_ERR_NOT_SUPPORTED; }
