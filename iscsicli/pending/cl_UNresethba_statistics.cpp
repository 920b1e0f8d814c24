#include "commands/cmd_handlers.h"

// TODO(pending): the "-sunresethba" command
int cl_UNresethba_statistics(void) { return TCIX_ERR_NOT_SUPPORTED; }
