#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Target Information" menu item
int HBATGT_displayTgtProp(void) { return TCIX_ERR_NOT_SUPPORTED; }
