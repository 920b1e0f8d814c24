#include "commands/cmd_handlers.h"

// TODO(pending): the "-sreset" command
int cl_reset_statistics(void) { return TCIX_ERR_NOT_SUPPORTED; }
