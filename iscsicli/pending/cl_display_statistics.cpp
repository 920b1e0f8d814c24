#include "commands/cmd_handlers.h"

// TODO(pending): the "-stathba" command
int cl_display_statistics(void) { return TCIX_ERR_NOT_SUPPORTED; }
