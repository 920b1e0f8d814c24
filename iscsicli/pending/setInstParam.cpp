#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the option table's port-instance row.
ZV_API int setInstParam(char*) { return TCIX_ERR_NOT_SUPPORTED; }
