#include "commands/cmd_handlers.h"

// TODO(pending): the "-minidump_mask" command
int cl_minidump_mask(void) { return TCIX_ERR_NOT_SUPPORTED; }
