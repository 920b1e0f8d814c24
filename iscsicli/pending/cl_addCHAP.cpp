#include "commands/cmd_handlers.h"

// TODO(pending): the "-addchap" command
int cl_addCHAP(void) { return TCIX_ERR_NOT_SUPPORTED; }
