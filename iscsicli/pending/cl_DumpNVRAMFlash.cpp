#include "commands/cmd_handlers.h"

// TODO(pending): the "-dumpnvram" command
int cl_DumpNVRAMFlash(void) { return TCIX_ERR_NOT_SUPPORTED; }
