#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the version gates; until then no port has boot DHCP settings.
ZV_API int hbaVersionCheck_BootcodeDhcpWithModel(std::uint32_t, hbaEntry_t*) { return TCIX_ERR_NOT_SUPPORTED; }
