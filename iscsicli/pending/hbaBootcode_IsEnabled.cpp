#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the boot-code settings' enabled test; until then every port
// counts as one the host may boot from, so no reset is ever forced on it.
ZV_API int hbaBootcode_IsEnabled(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
