#include "commands/cmd_handlers.h"

// TODO(pending): the "-modelip" command's argument checks
int cl_modelip_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
