#include "commands/cmd_handlers.h"

// TODO(pending): the "-import" command
int cl_importHba(void) { return TCIX_ERR_NOT_SUPPORTED; }
