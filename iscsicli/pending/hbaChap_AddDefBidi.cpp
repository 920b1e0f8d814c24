#include "commands/cmd_handlers.h"

// TODO(pending): the "Add a Default BIDI CHAP" menu item
int hbaChap_AddDefBidi(void) { return TCIX_ERR_NOT_SUPPORTED; }
