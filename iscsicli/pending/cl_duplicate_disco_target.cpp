#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtdupd" command
int cl_duplicate_disco_target(void) { return TCIX_ERR_NOT_SUPPORTED; }
