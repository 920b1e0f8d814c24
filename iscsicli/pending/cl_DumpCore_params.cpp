#include "commands/cmd_handlers.h"

// TODO(pending): the "-dumpcore" command's argument checks
int cl_DumpCore_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
