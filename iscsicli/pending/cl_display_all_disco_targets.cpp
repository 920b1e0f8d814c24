#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtdspa" command
int cl_display_all_disco_targets(void) { return TCIX_ERR_NOT_SUPPORTED; }
