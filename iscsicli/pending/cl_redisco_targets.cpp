#include "commands/cmd_handlers.h"

// TODO(pending): the "-strd" command
int cl_redisco_targets(void) { return TCIX_ERR_NOT_SUPPORTED; }
