#include "commands/cmd_handlers.h"

// TODO(pending): the "-binfo" command's argument checks
int cl_ReqHba(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
