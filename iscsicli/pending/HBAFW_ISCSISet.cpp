#include "commands/cmd_handlers.h"

// TODO(pending): the "Configure ISCSI Settings" menu item
int HBAFW_ISCSISet(void) { return TCIX_ERR_NOT_SUPPORTED; }
