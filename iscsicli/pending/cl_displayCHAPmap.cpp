#include "commands/cmd_handlers.h"

// TODO(pending): the "-chapmap" command
int cl_displayCHAPmap(void) { return TCIX_ERR_NOT_SUPPORTED; }
