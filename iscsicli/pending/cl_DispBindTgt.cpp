#include "commands/cmd_handlers.h"

// TODO(pending): the "-ps" command
int cl_DispBindTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
