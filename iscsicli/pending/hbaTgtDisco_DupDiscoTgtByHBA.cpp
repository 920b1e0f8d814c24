#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"

// TODO(pending): duplicating the discovered target at the list position "-TGT"
int hbaTgtDisco_DupDiscoTgtByHBA(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
