#include "commands/cmd_handlers.h"

// TODO(pending): the "Duplicate a Persistent Target" menu item
int hbaTgtDisco_DupTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
