#include "commands/cmd_handlers.h"

// TODO(pending): the "-modelip" command
int cl_modelip(void) { return TCIX_ERR_NOT_SUPPORTED; }
