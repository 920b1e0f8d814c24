#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the boot-code settings write.
ZV_API int hbaBootcode_SetBootcode(int, HBABOOTCODE*, int) { return TCIX_ERR_NOT_SUPPORTED; }
