#include "commands/cmd_handlers.h"

// TODO(pending): the "-tp" command's argument checks
int cl_DispTgtPropFromFlash_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
