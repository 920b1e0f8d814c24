#include "commands/cmd_handlers.h"

// TODO(pending): the "Display CHAP Table" menu item
int hbaChap_displayTbl(void) { return TCIX_ERR_NOT_SUPPORTED; }
