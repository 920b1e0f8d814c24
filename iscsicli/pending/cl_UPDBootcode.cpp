#include "commands/cmd_handlers.h"

// TODO(pending): the "-bootcode" command
int cl_UPDBootcode(void) { return TCIX_ERR_NOT_SUPPORTED; }
