#include "commands/cmd_handlers.h"

// TODO(pending): the "Assign a CHAP Entry to a Target" menu item
int hbaChap_LinkToDDB(void) { return TCIX_ERR_NOT_SUPPORTED; }
