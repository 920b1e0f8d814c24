#include "commands/cmd_handlers.h"

// TODO(pending): the "Update Firmware Image" menu item
int HBAFW_FWUpd(void) { return TCIX_ERR_NOT_SUPPORTED; }
