#include "commands/cmd_handlers.h"

// TODO(pending): the "-dumpnvram" command's argument checks
int cl_DumpNVRAMFlash_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
