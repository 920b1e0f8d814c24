#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the device library's link word read.
ZV_API SDMGT_STATUS SDGetAutoNegFlowCntlLinkSpd(SDMGT_HANDLE, std::uint16_t*) { return SDMGT_COMMAND_NOT_SUPPORTED; }
