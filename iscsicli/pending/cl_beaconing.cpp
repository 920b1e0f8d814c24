#include "commands/cmd_handlers.h"

// TODO(pending): the "-beacon" command
int cl_beaconing(void) { return TCIX_ERR_NOT_SUPPORTED; }
