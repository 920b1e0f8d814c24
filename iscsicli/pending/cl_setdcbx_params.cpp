#include "commands/cmd_handlers.h"

// TODO(pending): the "-set_dcbxparam" command's argument checks
int cl_setdcbx_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
