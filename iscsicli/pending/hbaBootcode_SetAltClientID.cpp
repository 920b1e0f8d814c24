#include "commands/cmd_handlers.h"

// TODO(pending): the "Set Alternative Client ID" menu item
int hbaBootcode_SetAltClientID(void) { return TCIX_ERR_NOT_SUPPORTED; }
