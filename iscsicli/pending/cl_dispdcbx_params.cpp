#include "commands/cmd_handlers.h"

// TODO(pending): the "-idcbx" command's argument checks
int cl_dispdcbx_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
