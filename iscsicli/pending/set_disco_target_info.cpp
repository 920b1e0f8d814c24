#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the discovered-target list read from discoTargets.cfg.
ZV_API int set_disco_target_info(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
