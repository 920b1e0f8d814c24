#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the port's CHAP and target writes.
ZV_API int hbaTgt_saveToFlashByInst(int) { return TCIX_ERR_NOT_SUPPORTED; }
