#include "commands/cmd_handlers.h"

// TODO(pending): the status header of the menus
void MM_DispCurrent(void) {}
