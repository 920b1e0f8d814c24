#include "commands/cmd_handlers.h"

// TODO(pending): the "-sbootcodevid" command's argument checks
int cl_ReqVendorID(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
