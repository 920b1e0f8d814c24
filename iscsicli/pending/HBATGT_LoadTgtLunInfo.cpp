#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the LUN list load of the engine's target unit.
ZV_API int HBATGT_LoadTgtLunInfo(int, int, int) { return TCIX_ERR_NOT_SUPPORTED; }
