#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the send-target discovery save.
ZV_API int hbaTgtDisco_saveSendTargets(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
