#include "commands/cmd_handlers.h"

// TODO(pending): the "-arp" command's argument checks
int cl_displayArpTable_params(int, char**) { return TCIX_ERR_NOT_SUPPORTED; }
