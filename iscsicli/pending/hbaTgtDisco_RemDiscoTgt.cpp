#include "commands/cmd_handlers.h"

// TODO(pending): the "Remove Discovered Target" menu item
int hbaTgtDisco_RemDiscoTgt(void) { return TCIX_ERR_NOT_SUPPORTED; }
