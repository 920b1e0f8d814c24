#include "commands/cmd_handlers.h"

// TODO(pending): the "-z" command's argument checks
int cl_zdisplay_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
