#include "commands/cmd_handlers.h"

// TODO(pending): the "-import" command's argument checks
int cl_importHba_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
