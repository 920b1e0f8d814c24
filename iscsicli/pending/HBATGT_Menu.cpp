#include "commands/cmd_handlers.h"

// TODO(pending): the "---> Target Level Info & Operations" menu item
int HBATGT_Menu(void) { return TCIX_ERR_NOT_SUPPORTED; }
