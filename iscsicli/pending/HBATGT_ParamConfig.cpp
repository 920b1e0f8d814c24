#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure Target Parameters" menu item
int HBATGT_ParamConfig(void) { return TCIX_ERR_NOT_SUPPORTED; }
