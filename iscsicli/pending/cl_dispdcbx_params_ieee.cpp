#include "commands/cmd_handlers.h"

// TODO(pending): the "-ieeedcbx" command's argument checks
int cl_dispdcbx_params_ieee(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
