#include "commands/cmd_handlers.h"

// TODO(pending): the "Display Targets Using CHAP Entries" menu item
int hbaChap_displayTgtToChap(void) { return TCIX_ERR_NOT_SUPPORTED; }
