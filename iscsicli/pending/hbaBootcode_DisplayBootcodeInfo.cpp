#include "commands/cmd_handlers.h"

// TODO(pending): the "Display BIOS/UEFI Information" menu item
int hbaBootcode_DisplayBootcodeInfo(void) { return TCIX_ERR_NOT_SUPPORTED; }
