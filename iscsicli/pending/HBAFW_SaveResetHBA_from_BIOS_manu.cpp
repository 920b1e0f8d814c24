#include "commands/cmd_handlers.h"

// TODO(pending): the "Save changes" menu item
int HBAFW_SaveResetHBA_from_BIOS_manu(void) { return TCIX_ERR_NOT_SUPPORTED; }
