#include "commands/cmd_handlers.h"

// TODO(pending): the "-edchap" command
int cl_edCHAP(void) { return TCIX_ERR_NOT_SUPPORTED; }
