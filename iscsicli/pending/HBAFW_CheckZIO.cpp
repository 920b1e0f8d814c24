#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the ZIO check of the port firmware menus.
ZV_API int HBAFW_CheckZIO(void) { return TCIX_ERR_NOT_SUPPORTED; }
