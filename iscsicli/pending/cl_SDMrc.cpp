#include "commands/cmd_handlers.h"

// TODO(pending): the "-sdmrc" command
int cl_SDMrc(void) { return TCIX_ERR_NOT_SUPPORTED; }
