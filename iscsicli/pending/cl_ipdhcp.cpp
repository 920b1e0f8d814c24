#include "commands/cmd_handlers.h"

// TODO(pending): the "-ipdhcp" command
int cl_ipdhcp(void) { return TCIX_ERR_NOT_SUPPORTED; }
