#include "commands/cmd_handlers.h"

// TODO(pending): the "-l" command's argument checks
int cl_ReqHbaTgtOptLun(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
