#include "commands/cmd_handlers.h"

// TODO(pending): the "Set BIOS/UEFI Mode" menu item
int hbaBootcode_setBootcodeMode(void) { return TCIX_ERR_NOT_SUPPORTED; }
