#include "commands/cmd_handlers.h"

// TODO(pending): the "BIOS/UEFI Settings Menu" menu item
int HBABOOTCODE_Menu(void) { return TCIX_ERR_NOT_SUPPORTED; }
