#include "commands/cmd_handlers.h"

// TODO(pending): the "Update BIOS/UEFI Code Image" menu item
int hbaBootcode_WriteBootcodeCode(void) { return TCIX_ERR_NOT_SUPPORTED; }
