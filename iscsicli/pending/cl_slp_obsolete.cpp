#include "commands/cmd_handlers.h"

// TODO(pending): the "-slp_obsolete" command
int cl_slp_obsolete(void) { return TCIX_ERR_NOT_SUPPORTED; }
