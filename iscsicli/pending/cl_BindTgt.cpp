#include "commands/cmd_handlers.h"

// TODO(pending): the "-pb" command
int cl_BindTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
