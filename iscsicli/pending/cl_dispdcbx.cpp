#include "commands/cmd_handlers.h"

// TODO(pending): the "-idcbx" command
int cl_dispdcbx(void) { return TCIX_ERR_NOT_SUPPORTED; }
