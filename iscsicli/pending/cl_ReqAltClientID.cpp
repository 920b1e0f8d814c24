#include "commands/cmd_handlers.h"

// TODO(pending): the "-sbootcodecid" command's argument checks
int cl_ReqAltClientID(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
