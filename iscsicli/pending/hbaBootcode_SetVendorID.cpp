#include "commands/cmd_handlers.h"

// TODO(pending): the "Set Vendor ID" menu item
int hbaBootcode_SetVendorID(void) { return TCIX_ERR_NOT_SUPPORTED; }
