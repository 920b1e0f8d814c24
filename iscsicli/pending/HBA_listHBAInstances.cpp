#include "commands/cmd_handlers.h"

// TODO(pending): the "List All Zelvor iSCSI HBA Ports detected" menu item
int HBA_listHBAInstances(void) { return TCIX_ERR_NOT_SUPPORTED; }
