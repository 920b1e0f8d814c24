#include "commands/cmd_handlers.h"

// TODO(pending): the "-lp" command
int cl_displayLocalPrefixList(void) { return TCIX_ERR_NOT_SUPPORTED; }
