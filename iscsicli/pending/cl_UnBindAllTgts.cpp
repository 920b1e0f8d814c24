#include "commands/cmd_handlers.h"

// TODO(pending): the "-px" command
int cl_UnBindAllTgts(void) { return TCIX_ERR_NOT_SUPPORTED; }
