#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): duplicating the persistent target "-TGT" as a discovered target
int hbaTgtDisco_DupTgtByHBA(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
