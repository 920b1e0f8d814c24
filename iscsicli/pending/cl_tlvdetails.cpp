#include "commands/cmd_handlers.h"

// TODO(pending): the "-tlvdetails" command
int cl_tlvdetails(void) { return TCIX_ERR_NOT_SUPPORTED; }
