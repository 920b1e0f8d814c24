#include "commands/cmd_handlers.h"

// TODO(pending): the "-defbidi" command's argument checks
int cl_defBIDI_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
