#include "commands/cmd_handlers.h"

// TODO(pending): the "Save changes and reset HB, if needed" menu item
int HBAFW_SaveHBA_Only(void) { return TCIX_ERR_NOT_SUPPORTED; }
