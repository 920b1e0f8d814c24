#include "diag/menus/diag_menus.h"
#include "tcix/tcix_core.h"

// TODO(pending): the pending-changes check of a port (save question)
int HBA_checkForChanges(int) { return TCIX_ERR_NOT_SUPPORTED; }
