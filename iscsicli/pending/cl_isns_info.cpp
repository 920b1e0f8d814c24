#include "commands/cmd_handlers.h"

// TODO(pending): the "-isnsinfo" command
int cl_isns_info(void) { return TCIX_ERR_NOT_SUPPORTED; }
