#include "commands/cmd_handlers.h"

// TODO(pending): the "Retrieve FW Flash & NVRAM Record" menu item
int HBA_DumpNVRAMFlashToFile(void) { return TCIX_ERR_NOT_SUPPORTED; }
