#include "commands/cmd_handlers.h"

// TODO(pending): the "iSCSI Beaconing" menu item
int HBA_BeaconingTestMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
