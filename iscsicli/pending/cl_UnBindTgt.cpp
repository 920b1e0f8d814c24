#include "commands/cmd_handlers.h"

// TODO(pending): the "-pu" command
int cl_UnBindTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
