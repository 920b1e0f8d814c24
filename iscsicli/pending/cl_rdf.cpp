#include "commands/cmd_handlers.h"

// TODO(pending): the "-rdf" command
int cl_rdf(void) { return TCIX_ERR_NOT_SUPPORTED; }
