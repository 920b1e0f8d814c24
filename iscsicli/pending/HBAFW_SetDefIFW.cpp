#include "commands/cmd_handlers.h"

// TODO(pending): the "Legacy 4010 Restore Default Port Settings" menu item
int HBAFW_SetDefIFW(void) { return TCIX_ERR_NOT_SUPPORTED; }
