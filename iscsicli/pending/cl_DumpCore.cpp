#include "commands/cmd_handlers.h"

// TODO(pending): the "-dumpcore" command
int cl_DumpCore(void) { return TCIX_ERR_NOT_SUPPORTED; }
