#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure Target Authentication Menu" menu item
int HBACHAP_Menu(void) { return TCIX_ERR_NOT_SUPPORTED; }
