#include "commands/cmd_handlers.h"

// TODO(pending): the "-statport" command
int cl_stat(void) { return TCIX_ERR_NOT_SUPPORTED; }
