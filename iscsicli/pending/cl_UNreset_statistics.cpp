#include "commands/cmd_handlers.h"

// TODO(pending): the "-sunreset" command
int cl_UNreset_statistics(void) { return TCIX_ERR_NOT_SUPPORTED; }
