#include "commands/cmd_handlers.h"

// TODO(pending): the "-linkchap" command
int cl_linkCHAP(void) { return TCIX_ERR_NOT_SUPPORTED; }
