#include "commands/cmd_handlers.h"

// TODO(pending): the "-isnsinfo" command's argument checks
int cl_isns_info_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
