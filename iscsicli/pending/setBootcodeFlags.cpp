#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the boot-mode switch of the boot-code settings.
ZV_API int setBootcodeFlags(hbaEntry_t*, int) { return TCIX_ERR_NOT_SUPPORTED; }
