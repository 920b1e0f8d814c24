#include "commands/cmd_handlers.h"

// TODO(pending): the "-set_dcbxieee" command
int cl_setdcbx_ieee(void) { return TCIX_ERR_NOT_SUPPORTED; }
