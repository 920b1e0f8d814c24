#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the reset permission of the engine's port reset unit.
ZV_API int HBA_canReset(int) { return TCIX_ERR_NOT_SUPPORTED; }
