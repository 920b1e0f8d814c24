#include "commands/cmd_handlers.h"

// TODO(pending): the "Edit a CHAP entry" menu item
int hbaChap_EditChap(void) { return TCIX_ERR_NOT_SUPPORTED; }
