#include "commands/cmd_handlers.h"

// TODO(pending): the "-arp" command
int cl_displayArpTable(void) { return TCIX_ERR_NOT_SUPPORTED; }
