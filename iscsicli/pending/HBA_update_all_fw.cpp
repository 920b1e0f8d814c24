#include "commands/cmd_handlers.h"

// TODO(pending): the "Update Firmware, Multiple Adapters" menu item
int HBA_update_all_fw(void) { return TCIX_ERR_NOT_SUPPORTED; }
