#include "commands/cmd_handlers.h"

// TODO(pending): the "-defbidi" command
int cl_defBIDI(void) { return TCIX_ERR_NOT_SUPPORTED; }
