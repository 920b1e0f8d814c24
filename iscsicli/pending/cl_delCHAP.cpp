#include "commands/cmd_handlers.h"

// TODO(pending): the "-delchap" command
int cl_delCHAP(void) { return TCIX_ERR_NOT_SUPPORTED; }
