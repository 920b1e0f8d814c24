#include "commands/cmd_handlers.h"

// TODO(pending): the "-minidump_mask" command's argument checks
int cl_minidump_mask_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
