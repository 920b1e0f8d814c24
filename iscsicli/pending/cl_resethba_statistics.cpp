#include "commands/cmd_handlers.h"

// TODO(pending): the "-sresethba" command
int cl_resethba_statistics(void) { return TCIX_ERR_NOT_SUPPORTED; }
