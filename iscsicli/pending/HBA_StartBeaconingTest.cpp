#include "commands/cmd_handlers.h"

// TODO(pending): the "Set Beaconing on" menu item
int HBA_StartBeaconingTest(void) { return TCIX_ERR_NOT_SUPPORTED; }
