#include "commands/cmd_handlers.h"

// TODO(pending): the "-tp" command
int cl_DispTgtPropFromFlash(void) { return TCIX_ERR_NOT_SUPPORTED; }
