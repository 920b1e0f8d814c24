#include "commands/cmd_handlers.h"

// TODO(pending): the "Change Port iSCSI Alias Name" menu item
int HBA_changeAlias(void) { return TCIX_ERR_NOT_SUPPORTED; }
