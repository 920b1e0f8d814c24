#include "commands/cmd_handlers.h"

// TODO(pending): the "-set_dcbxieee" command's argument checks
int cl_setdcbx_params_ieee(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
