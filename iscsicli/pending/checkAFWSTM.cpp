#include "port_maint.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the task-management serialization switch's applicability; until then the group prompt does not ask it.
ZV_API int checkAFWSTM(void) { return TCIX_ERR_NOT_SUPPORTED; }
