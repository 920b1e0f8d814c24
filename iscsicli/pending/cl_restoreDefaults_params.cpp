#include "commands/cmd_handlers.h"

// TODO(pending): the "-rdh" command's argument checks
int cl_restoreDefaults_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
