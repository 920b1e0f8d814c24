#include "commands/cmd_handlers.h"

// TODO(pending): the "Display VPD Information" menu item
int HBAFW_ShowVPD(void) { return TCIX_ERR_NOT_SUPPORTED; }
