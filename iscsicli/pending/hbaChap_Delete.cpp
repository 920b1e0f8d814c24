#include "commands/cmd_handlers.h"

// TODO(pending): the "Delete a CHAP entry" menu item
int hbaChap_Delete(void) { return TCIX_ERR_NOT_SUPPORTED; }
