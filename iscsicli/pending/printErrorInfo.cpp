#include "commands/cmd_handlers.h"

// TODO(pending): the "-ei" command
int printErrorInfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
