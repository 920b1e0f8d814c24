#include "commands/cmd_handlers.h"

// TODO(pending): the "-tds1" command
int cl_testDS1(void) { return TCIX_ERR_NOT_SUPPORTED; }
