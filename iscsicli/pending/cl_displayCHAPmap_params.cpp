#include "commands/cmd_handlers.h"

// TODO(pending): the "-chapmap" command's argument checks
int cl_displayCHAPmap_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
