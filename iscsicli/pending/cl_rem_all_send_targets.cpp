#include "commands/cmd_handlers.h"

// TODO(pending): the "-strema" command
int cl_rem_all_send_targets(void) { return TCIX_ERR_NOT_SUPPORTED; }
