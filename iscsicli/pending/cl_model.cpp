#include "commands/cmd_handlers.h"

// TODO(pending): the "-model" command
int cl_model(void) { return TCIX_ERR_NOT_SUPPORTED; }
