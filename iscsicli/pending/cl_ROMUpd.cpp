#include "commands/cmd_handlers.h"

// TODO(pending): the "-r" command
int cl_ROMUpd(void) { return TCIX_ERR_NOT_SUPPORTED; }
