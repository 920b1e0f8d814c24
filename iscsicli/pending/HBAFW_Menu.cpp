#include "commands/cmd_handlers.h"

// TODO(pending): the "Edit Configured Port Settings Menu" menu item
int HBAFW_Menu(void) { return TCIX_ERR_NOT_SUPPORTED; }
