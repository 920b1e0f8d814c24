#include "commands/cmd_handlers.h"

// TODO(pending): the "-bootcodemode" command's argument checks
int cl_ReqBootcodeMode(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
