#include "commands/cmd_handlers.h"

// TODO(pending): the "-tlvdetails" command's argument checks
int cl_tlvdetails_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
