#include "commands/cmd_handlers.h"

// TODO(pending): the "-ver" command
int MM_displayVersion(void) { return TCIX_ERR_NOT_SUPPORTED; }
