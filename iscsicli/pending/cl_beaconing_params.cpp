#include "commands/cmd_handlers.h"

// TODO(pending): the "-beacon" command's argument checks
int cl_beaconing_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
