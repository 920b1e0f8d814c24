#include "commands/cmd_handlers.h"

// TODO(pending): the "-dtdupp" command
int cl_duplicate_persist_target(void) { return TCIX_ERR_NOT_SUPPORTED; }
