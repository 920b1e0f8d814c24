#include "commands/cmd_handlers.h"

// TODO(pending): the "-edchap" command's argument checks
int cl_edCHAP_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
