#include "commands/cmd_handlers.h"

// TODO(pending): the "-lp" command's argument checks
int cl_displayLocalPrefixList_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
