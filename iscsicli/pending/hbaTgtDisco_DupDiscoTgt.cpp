#include "commands/cmd_handlers.h"

// TODO(pending): the "Duplicate a Discovered Target" menu item
int hbaTgtDisco_DupDiscoTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
