#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the version gates' adaptation of the port settings table.
ZV_API int hbaVersionCheck_SetHBAParams(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
