#include "commands/cmd_handlers.h"

// TODO(pending): the "-tlvraw" command
int cl_tlvraw(void) { return TCIX_ERR_NOT_SUPPORTED; }
