#include "commands/cmd_handlers.h"

// TODO(pending): the "-isns6info" command's argument checks
int cl_isns6_info_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
