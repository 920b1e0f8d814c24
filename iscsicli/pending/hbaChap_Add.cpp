#include "commands/cmd_handlers.h"

// TODO(pending): the "Add a CHAP entry" menu item
int hbaChap_Add(void) { return TCIX_ERR_NOT_SUPPORTED; }
