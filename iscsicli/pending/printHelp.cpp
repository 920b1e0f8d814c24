#include "commands/cmd_handlers.h"

// TODO(pending): the "-h" command
int printHelp(void) { return TCIX_ERR_NOT_SUPPORTED; }
