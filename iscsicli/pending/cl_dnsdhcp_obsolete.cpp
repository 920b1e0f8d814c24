#include "commands/cmd_handlers.h"

// TODO(pending): the "-dnsdhcp_obsolete" command
int cl_dnsdhcp_obsolete(void) { return TCIX_ERR_NOT_SUPPORTED; }
