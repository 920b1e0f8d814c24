#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the target table load of the engine's target unit.
ZV_API int HBA_LoadDDBs(int, char) { return TCIX_ERR_NOT_SUPPORTED; }
