#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the boot-code DHCP version check of the engine's boot-code unit.
ZV_API int hbaVersionCheck_BootcodeDhcp(hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
