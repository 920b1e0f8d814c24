#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the send-target list read from sendTargets.cfg.
ZV_API int set_send_target_info(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
