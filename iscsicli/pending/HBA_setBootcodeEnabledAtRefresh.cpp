#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the reset unit's boot-enabled-at-load flag.
ZV_API int HBA_setBootcodeEnabledAtRefresh(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
