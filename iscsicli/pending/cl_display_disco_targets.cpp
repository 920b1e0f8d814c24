#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtdsp" command
int cl_display_disco_targets(void) { return TCIX_ERR_NOT_SUPPORTED; }
