#include "commands/cmd_handlers.h"

// TODO(pending): the "Perform LoopBack Test" menu item
int hbaDiag_loopbackTest(void) { return TCIX_ERR_NOT_SUPPORTED; }
