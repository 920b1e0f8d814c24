#include "commands/cmd_handlers.h"

// TODO(pending): the "-sbootcodecid" command
int cl_sBootcodecid(void) { return TCIX_ERR_NOT_SUPPORTED; }
