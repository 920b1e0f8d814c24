#include "commands/cmd_handlers.h"

// TODO(pending): the "-dspchap" command
int cl_displayCHAP(void) { return TCIX_ERR_NOT_SUPPORTED; }
