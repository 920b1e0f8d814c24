#include "commands/cmd_handlers.h"

// TODO(pending): the "-dc" command
int cl_displayDestinationCache(void) { return TCIX_ERR_NOT_SUPPORTED; }
