#include "commands/cmd_handlers.h"

// TODO(pending): the "-ieeedcbx" command
int cl_dispdcbx_ieee(void) { return TCIX_ERR_NOT_SUPPORTED; }
