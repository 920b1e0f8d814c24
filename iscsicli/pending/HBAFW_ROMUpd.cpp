#include "commands/cmd_handlers.h"

// TODO(pending): the "Update ROM Image" menu item
int HBAFW_ROMUpd(void) { return TCIX_ERR_NOT_SUPPORTED; }
