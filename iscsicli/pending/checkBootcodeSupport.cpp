#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the boot-code support check of the engine's boot-code unit.
ZV_API int checkBootcodeSupport(BOOTCODEINFOISCSI*) { return TCIX_ERR_NOT_SUPPORTED; }
