#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the single-setting prompt of the port table's prompting unit.
ZV_API int HBA_readParam(paramEntry_t*, const char*) { return TCIX_ERR_NOT_SUPPORTED; }
