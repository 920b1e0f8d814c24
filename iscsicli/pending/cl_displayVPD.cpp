#include "commands/cmd_handlers.h"

// TODO(pending): the "-vpd" command
int cl_displayVPD(void) { return TCIX_ERR_NOT_SUPPORTED; }
