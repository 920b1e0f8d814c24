#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): logging a port out of its targets.
ZV_API int hbaTgt_logoutTgtsByHBA(hbaEntry_t*, SDMGT_HANDLE) { return TCIX_ERR_NOT_SUPPORTED; }
