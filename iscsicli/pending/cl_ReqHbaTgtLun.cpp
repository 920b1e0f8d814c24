#include "commands/cmd_handlers.h"

// TODO(pending): the "-pbootcode" command's argument checks
int cl_ReqHbaTgtLun(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
