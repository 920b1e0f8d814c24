#include "commands/cmd_handlers.h"

// TODO(pending): the "-set_dcbxparam" command
int cl_setdcbx(void) { return TCIX_ERR_NOT_SUPPORTED; }
