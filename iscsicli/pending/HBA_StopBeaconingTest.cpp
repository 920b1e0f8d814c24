#include "commands/cmd_handlers.h"

// TODO(pending): the "Set Beaconing off" menu item
int HBA_StopBeaconingTest(void) { return TCIX_ERR_NOT_SUPPORTED; }
