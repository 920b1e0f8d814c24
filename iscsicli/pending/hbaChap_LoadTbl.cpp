#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the CHAP table load of the engine's CHAP unit.
ZV_API int hbaChap_LoadTbl(int) { return TCIX_ERR_NOT_SUPPORTED; }
