#include "commands/cmd_handlers.h"

// TODO(pending): the "-tlvraw" command's argument checks
int cl_tlvraw_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
