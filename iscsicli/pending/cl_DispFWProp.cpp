#include "commands/cmd_handlers.h"

// TODO(pending): the "-df" command
int cl_DispFWProp(void) { return TCIX_ERR_NOT_SUPPORTED; }
