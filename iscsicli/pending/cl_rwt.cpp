#include "commands/cmd_handlers.h"

// TODO(pending): the "-rwt" command
int cl_rwt(void) { return TCIX_ERR_NOT_SUPPORTED; }
