#include "commands/cmd_handlers.h"

// TODO(pending): the "-sbootcodevid" command
int cl_sBootcodevid(void) { return TCIX_ERR_NOT_SUPPORTED; }
