#include "commands/cmd_handlers.h"

// TODO(pending): the "-stdsp" command
int cl_display_send_targets(void) { return TCIX_ERR_NOT_SUPPORTED; }
