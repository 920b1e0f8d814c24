#include "pending/pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the no-reset switch of the port firmware menus (0: resets are not suppressed).
ZV_API int HBAFW_get_force_NORESET(void) { return 0; }
