#include "commands/cmd_handlers.h"

// TODO(pending): the "-dspchap" command's argument checks
int cl_displayCHAP_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
