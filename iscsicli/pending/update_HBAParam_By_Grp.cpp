#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the parameter group operations.
ZV_API int update_HBAParam_By_Grp(std::uint32_t) { return TCIX_ERR_NOT_SUPPORTED; }
