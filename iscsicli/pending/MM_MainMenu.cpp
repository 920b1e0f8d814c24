#include "commands/cmd_handlers.h"
#include "zv/export.h"

// TODO(pending): the main menu of the interactive mode.
ZV_API int MM_MainMenu(void) { return TCIX_ERR_NOT_SUPPORTED; }
