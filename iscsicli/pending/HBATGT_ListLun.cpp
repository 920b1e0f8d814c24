#include "commands/cmd_handlers.h"

// TODO(pending): the "List LUN information" menu item
int HBATGT_ListLun(void) { return TCIX_ERR_NOT_SUPPORTED; }
