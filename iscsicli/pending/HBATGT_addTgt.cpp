#include "commands/cmd_handlers.h"

// TODO(pending): the "Add A Target" menu item
int HBATGT_addTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
