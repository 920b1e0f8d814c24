#include "commands/cmd_handlers.h"

// TODO(pending): the "-pad" command
int cl_display_all_targets(void) { return TCIX_ERR_NOT_SUPPORTED; }
