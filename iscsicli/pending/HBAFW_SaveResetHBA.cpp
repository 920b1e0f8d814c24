#include "commands/cmd_handlers.h"

// TODO(pending): the "Save changes and reset HBA (if necessary)" menu item
int HBAFW_SaveResetHBA(void) { return TCIX_ERR_NOT_SUPPORTED; }
