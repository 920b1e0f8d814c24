#include "commands/cmd_handlers.h"

// TODO(pending): the "-nc" command
int cl_displayNeigborCache(void) { return TCIX_ERR_NOT_SUPPORTED; }
