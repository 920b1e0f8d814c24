#include "commands/cmd_handlers.h"

// TODO(pending): the "-gcr" command
int cl_gcr(void) { return TCIX_ERR_NOT_SUPPORTED; }
