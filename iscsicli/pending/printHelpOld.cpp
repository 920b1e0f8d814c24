#include "commands/cmd_handlers.h"

// TODO(pending): the "-ho" command
int printHelpOld(void) { return TCIX_ERR_NOT_SUPPORTED; }
