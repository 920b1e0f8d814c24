#include "commands/cmd_handlers.h"

// TODO(pending): the "-bootcode" command's argument checks
int cl_UPDBootcode_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
